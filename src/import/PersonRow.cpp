#include "import/PersonRow.h"

#include <QDateTime>
#include <limits>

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

// The digits of text[from, to) as a number, or -1 when any is no digit.
int digits(const QString& text, qsizetype from, qsizetype to) {
  int value = 0;
  for (qsizetype i = from; i < to; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// The short form (2006-12-8, 2006/12/8, leading zeros allowed) read by hand, as Qt's format
// parser costs more than the rest of an import row; anything else is left to it.
QDate shortDate(const QString& text) {
  if (text.size() < 8 || text.size() > 10) return {};
  const QChar separator = text.at(4);
  if (separator != u'-' && separator != u'/') return {};
  const qsizetype second = text.indexOf(separator, 5);
  if (second < 6 || second > 7 || text.size() - second < 2 || text.size() - second > 3) return {};
  const int year = digits(text, 0, 4), month = digits(text, 5, second),
            day = digits(text, second + 1, text.size());
  if (year < 0 || month < 0 || day < 0) return {};
  return QDate(year, month, day);
}

// A date typed as text: the short form, with slashes, or ISO (optionally with a time).
QDate dateFromText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (const QDate date = shortDate(trimmed); date.isValid()) return date;
  for (const QString& format : {QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")}) {
    const QDate date = QDate::fromString(trimmed, format);
    if (date.isValid()) return date;
  }
  QDate date = QDate::fromString(trimmed, Qt::ISODate);
  if (!date.isValid()) {
    QString iso = trimmed;
    if (iso.size() > 10 && iso.at(10) == u' ') iso[10] = u'T';
    date = QDateTime::fromString(iso, Qt::ISODate).date();
  }
  return date;
}

std::optional<QVariant> key(const SheetCell& cell, Problem* problem) {
  const QString text = cell.text.trimmed();
  if (cell.kind == SheetCell::Kind::Empty || text.isEmpty()) {
    *problem = {kKey, QStringLiteral("编号为空")};
    return std::nullopt;
  }
  if (cell.kind == SheetCell::Kind::Number || cell.kind == SheetCell::Kind::Text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (ok && value >= std::numeric_limits<qint32>::min() &&
        value <= std::numeric_limits<qint32>::max())
      return QVariant(qint32(value));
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
      const QDate value = dateFromText(cell.text);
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
