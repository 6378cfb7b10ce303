/*
 * Decides whether a person row about to be imported is already in t_person. stored fetches the
 * rows of a set of keys in PersonRow::columns() order, and same compares two rows position by
 * position. compare joins the two for one key. Position 0 is compared as an integer, date
 * positions as dates and every other position as text.
 */
#include "import/RegisteredRow.h"

#include <QDate>
#include <QSqlQuery>
#include <QStringList>

#include "data/DateText.h"
#include "data/SqlQuery.h"
#include "import/PersonRow.h"

namespace RegisteredRow {
namespace {

QString text(const QVariant& value) {
  // A byte-array value is decoded as UTF-8; any other value goes through QVariant::toString.
  if (value.metaType().id() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
  return value.toString();
}

QDate date(const QVariant& value) {
  if (value.metaType().id() == QMetaType::QDate) return value.toDate();
  // A text such as "2006-12-08" gives that date; text in any other form gives an invalid QDate.
  return QDate::fromString(text(value), Qt::ISODate);
}

}  // namespace

bool same(const QVariantList& values, const QVariantList& stored) {
  if (values.size() != stored.size()) return false;
  for (qsizetype i = 0; i < values.size(); ++i) {
    const QVariant& value = values.at(i);
    const QVariant& kept = stored.at(i);
    // A null matches only a null, so a null against an empty text counts as different.
    if (value.isNull() || kept.isNull()) {
      if (value.isNull() != kept.isNull()) return false;
      continue;
    }
    if (i == 0) {
      if (value.toLongLong() != kept.toLongLong()) return false;
    } else if (PersonRow::isDatePosition(PersonRow::positions().at(i))) {
      if (date(value) != DateText::fromColumn(kept)) return false;
    } else if (text(value) != kept.toString()) {
      return false;
    }
  }
  return true;
}

QHash<qint64, QVariantList> stored(const QSqlDatabase& db, const QList<qint64>& keys) {
  QHash<qint64, QVariantList> rows;
  if (keys.isEmpty()) return rows;
  QStringList marks;
  QVariantList bound;
  for (qint64 key : keys) {
    marks << QStringLiteral("?");
    bound << key;
  }
  // One query serves every key, with one placeholder per key: three keys give "IN (?,?,?)". Keys
  // the table lacks are simply missing from the result.
  QSqlQuery query = Sql::exec(db,
                              QStringLiteral("SELECT %1 FROM t_person WHERE 编号 IN (%2)")
                                  .arg(PersonRow::columns().join(u','), marks.join(u',')),
                              bound);
  const int count = int(PersonRow::columns().size());
  while (query.next()) {
    QVariantList row;
    row.reserve(count);
    for (int i = 0; i < count; ++i) row << query.value(i);
    // Each row is filed under its first column's value, the position that same compares as an
    // integer.
    rows.insert(row.first().toLongLong(), row);
  }
  return rows;
}

State compare(const QSqlDatabase& db, const QVariantList& values) {
  const qint64 key = values.first().toLongLong();
  const QHash<qint64, QVariantList> rows = stored(db, {key});
  if (!rows.contains(key)) return State::Absent;
  return same(values, rows.value(key)) ? State::Same : State::Different;
}

}  // namespace RegisteredRow
