#include "import/PersonRow.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

#include "data/DateText.h"
#include "data/Schema.h"

namespace PersonRow {
namespace {

constexpr int kKey = 0;
constexpr int kIdNumber = 17;  // 证件号码
constexpr int kNotRead = 18;   // 是否办理 is always false for imported persons

QString tableColumn(int position) {
  return Schema::tables().first().columns.at(position);
}

QString quoted(const QString& text) {
  return QStringLiteral("“%1”").arg(text);
}

std::optional<QVariant> key(const SheetCell& cell, Problem* problem) {
  const QString text = cell.text.trimmed();
  if (cell.kind == SheetCell::Kind::Empty || text.isEmpty()) {
    *problem = {kKey, QStringLiteral("编号为空")};
    return std::nullopt;
  }
  if (cell.kind == SheetCell::Kind::Number || cell.kind == SheetCell::Kind::Text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok) return QVariant(value);
    // Keys are 64-bit; a longer whole number would not come back as written.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (wholeNumber.match(text).hasMatch()) {
      *problem = {kKey, QStringLiteral("编号%1超出范围").arg(quoted(cell.text))};
      return std::nullopt;
    }
  }
  *problem = {kKey, QStringLiteral("编号%1不是整数").arg(quoted(cell.text))};
  return std::nullopt;
}

std::optional<QVariant> date(const SheetCell& cell, int position, Problem* problem) {
  QDate value;
  switch (cell.kind) {
    case SheetCell::Kind::Empty:
      return QVariant(QMetaType(QMetaType::QDate));
    case SheetCell::Kind::Date:
      value = cell.date;
      break;
    case SheetCell::Kind::Text:
      // Some writers put an empty text where a cell has no value.
      if (cell.text.trimmed().isEmpty()) return QVariant(QMetaType(QMetaType::QDate));
      value = DateText::parse(cell.text);
      break;
    default:
      break;
  }
  if (!value.isValid()) {
    *problem = {position, QStringLiteral("%1不是日期").arg(quoted(cell.text))};
    return std::nullopt;
  }
  // The engines would keep such a date as no date at all.
  if (!DateText::isStorable(value)) {
    *problem = {position,
                QStringLiteral("%1的年份不在1至9999之间，无法保存").arg(quoted(cell.text))};
    return std::nullopt;
  }
  return QVariant(value);
}

// A workbook keeps 15 significant digits of a number, so from 10^15 on the number read is no
// longer the one typed (an 18-digit identity number comes back with its last digits changed).
constexpr double kExactLimit = 1e15;

std::optional<QVariant> text(const SheetCell& cell, int position, Problem* problem) {
  if (cell.kind == SheetCell::Kind::Number && std::fabs(cell.text.toDouble()) >= kExactLimit) {
    *problem = {position,
                QStringLiteral("数字超过15位，无法精确保存，请在工作簿中将该列设为文本格式")};
    return std::nullopt;
  }
  return QVariant(cell.text.isNull() ? QString(QLatin1String("")) : cell.text);
}

// A control character other than tab, line feed and carriage return (C0, DEL and C1): no
// register text holds one, and a NUL would cut the text short in other programs.
qsizetype controlCharacterAt(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F)) return i;
  }
  return -1;
}

// What no column can store, whatever it holds.
bool storable(const SheetCell& cell, int position, Problem* problem) {
  if (cell.text.size() > kMaxCellText) {
    *problem = {position, QStringLiteral("文字超过%1个字符，一个单元格容纳不下").arg(kMaxCellText)};
    return false;
  }
  const qsizetype control = controlCharacterAt(cell.text);
  if (control >= 0) {
    const QString code =
        QString::number(cell.text.at(control).unicode(), 16).toUpper().rightJustified(4, u'0');
    *problem = {position, QStringLiteral("文字中有控制字符U+%1，无法保存").arg(code)};
    return false;
  }
  return true;
}

}  // namespace

bool isDatePosition(int position) {
  return position == 4 || position == 7 || position == 15;
}

const QList<int>& positions() {
  static const QList<int> value = [] {
    QList<int> list;
    for (int position = 0; position < 20; ++position)
      if (position != kNotRead) list << position;
    return list;
  }();
  return value;
}

const QStringList& columns() {
  static const QStringList value = [] {
    QStringList list;
    for (int position : positions()) list << tableColumn(position);
    return list;
  }();
  return value;
}

QVariantList values(const SheetRow& row, Problem* problem) {
  QVariantList bound;
  bound.reserve(positions().size());
  for (int position : positions()) {
    static const SheetCell kEmpty;
    const SheetCell& cell = position < row.cells.size() ? row.cells.at(position) : kEmpty;
    std::optional<QVariant> value;
    if (!storable(cell, position, problem))
      value = std::nullopt;
    else if (position == kKey)
      value = key(cell, problem);
    else if (isDatePosition(position))
      value = date(cell, position, problem);
    else
      value = text(cell, position, problem);
    if (!value) return {};
    // Blanks around a number are never part of it, as the entry window stores it.
    if (position == kIdNumber) {
      const QString number = value->toString();
      if (number.trimmed().size() != number.size()) value = QVariant(number.trimmed());
    }
    bound << *value;
  }
  return bound;
}

std::optional<qint64> key(const SheetRow& row) {
  if (row.cells.isEmpty()) return std::nullopt;
  Problem problem;
  const std::optional<QVariant> value = key(row.cells.first(), &problem);
  if (!value) return std::nullopt;
  return value->toLongLong();
}

QString columnLabel(int position) {
  return QStringLiteral("%1列（%2）").arg(QChar(u'A' + position), tableColumn(position));
}

}  // namespace PersonRow
