#include "import/PersonRow.h"

#include <QRegularExpression>

#include "data/DateText.h"
#include "data/Schema.h"

namespace PersonRow {
namespace {

constexpr int kKey = 0;
constexpr int kNotRead = 18;  // 是否办理 is always false for imported persons

bool isDatePosition(int position) {
  return position == 4 || position == 7 || position == 15;
}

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
  switch (cell.kind) {
    case SheetCell::Kind::Empty:
      return QVariant(QMetaType(QMetaType::QDate));
    case SheetCell::Kind::Date:
      return QVariant(cell.date);
    case SheetCell::Kind::Text: {
      // Some writers put an empty text where a cell has no value.
      if (cell.text.trimmed().isEmpty()) return QVariant(QMetaType(QMetaType::QDate));
      const QDate value = DateText::parse(cell.text);
      if (value.isValid()) return QVariant(value);
      break;
    }
    default:
      break;
  }
  *problem = {position, QStringLiteral("%1不是日期").arg(quoted(cell.text))};
  return std::nullopt;
}

}  // namespace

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
    if (position == kKey)
      value = key(cell, problem);
    else if (isDatePosition(position))
      value = date(cell, position, problem);
    else
      value = QVariant(cell.text.isNull() ? QString(QLatin1String("")) : cell.text);
    if (!value) return {};
    bound << *value;
  }
  return bound;
}

QString columnLabel(int position) {
  return QStringLiteral("%1列（%2）").arg(QChar(u'A' + position), tableColumn(position));
}

}  // namespace PersonRow
