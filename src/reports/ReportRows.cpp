#include "reports/ReportRows.h"

#include <QSqlError>
#include <algorithm>
#include <limits>

#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/KeyBlocks.h"
#include "data/LongRemarks.h"
#include "data/SqlQuery.h"
#include "reports/ReportLayout.h"

namespace {

bool isDateColumn(const QString& column) {
  return column == QStringLiteral("出生年月") || column == QStringLiteral("下岗时间") ||
         column == QStringLiteral("登记时间");
}

QString whereOf(QString condition, const QString& more) {
  if (!more.isEmpty())
    condition += (condition.isEmpty() ? QString() : QStringLiteral(" AND ")) + more;
  return condition.isEmpty() ? QStringLiteral(" ")
                             : QStringLiteral(" WHERE ") + condition + QLatin1Char(' ');
}

QVector<bool> dateColumns() {
  QVector<bool> result;
  for (const ReportField& field : ReportLayout::fields()) result << isDateColumn(field.column);
  return result;
}

}  // namespace

ReportRows::ReportRows(QSqlDatabase db, const ReportRange& range) : db_(std::move(db)) {
  setRange(range);
}

void ReportRows::setRange(const ReportRange& range) {
  range_ = range.condition();
  // A range of keys alone stays a range of keys: counted and read in key order as it is.
  keyed_ = range.registeredFrom.isValid() || range.registeredTo.isValid() || range.issuedOnly;
  keysRead_ = false;
  keys_.clear();
  count_ = 0;
  firstKey_.reset();
  keyBefore_.clear();
}

QString ReportRows::where(const QString& more) const {
  return whereOf(range_.where, more);
}

QVariantList ReportRows::values(const QVariantList& more) const {
  return range_.values + more;
}

QString ReportRows::selectList() {
  static const QString value = [] {
    QString list = QStringLiteral("编号");
    for (const ReportField& field : ReportLayout::fields())
      list += QStringLiteral(", ") + field.column;
    return list;
  }();
  return value;
}

ReportPerson ReportRows::personFrom(const QSqlQuery& query) {
  static const QVector<bool> dates = dateColumns();
  ReportPerson person;
  person.reserve(dates.size());
  for (int i = 0; i < dates.size(); ++i) {
    const QVariant value = query.value(i + 1);
    if (dates[i])
      person << DateText::shortDate(DateText::fromColumn(value));
    else
      person << (value.isNull() ? QString() : value.toString());
  }
  return person;
}

QSqlQuery ReportRows::byKeys(qint64 first, int n) const {
  const qint64 end = qMin<qint64>(first + n, static_cast<qint64>(keys_.size()));
  QVariantList keys;
  for (qint64 i = first; i < end; ++i) keys << keys_[static_cast<size_t>(i)];
  QStringList marks(keys.size(), QStringLiteral("?"));
  return Sql::exec(db_,
                   QStringLiteral("SELECT ") + selectList() +
                       QStringLiteral(" FROM t_person WHERE 编号 IN (") +
                       marks.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY 编号"),
                   keys);
}

qint64 ReportRows::reload() {
  keyBefore_.clear();
  if (keyed_) {
    // Unordered, so the engine reads them from the condition's index without sorting rows.
    keys_.clear();
    QSqlQuery query =
        Sql::exec(db_, QStringLiteral("SELECT 编号 FROM t_person") + where(), values());
    while (query.next()) keys_.push_back(query.value(0).toLongLong());
    if (query.lastError().isValid()) throw DatabaseError::fromSql(query.lastError());
    std::sort(keys_.begin(), keys_.end());
    keysRead_ = true;
    count_ = static_cast<qint64>(keys_.size());
    firstKey_.reset();
    return count_;
  }
  const QString counts =
      range_.where.isEmpty() ? KeyBlocks::countsFor(db_, QStringLiteral("t_person")) : QString();
  // The whole register is counted from its kept counts of key runs where the database keeps
  // them, and each end of the keys is one step down their index: counting a large register
  // row by row would cost the first page most of its time.
  QSqlQuery query =
      counts.isEmpty()
          ? Sql::exec(
                db_,
                QStringLiteral("SELECT count(*), min(编号), max(编号) FROM t_person") + where(),
                values())
          : Sql::exec(db_, QStringLiteral("SELECT (SELECT coalesce(sum(行数), 0) FROM %1), "
                                          "(SELECT min(编号) FROM t_person), "
                                          "(SELECT max(编号) FROM t_person)")
                               .arg(counts));
  query.next();
  count_ = query.value(0).toLongLong();
  const qint64 first = query.value(1).toLongLong();
  // Without gaps in the keys, a key's position follows from the key itself.
  firstKey_ = count_ > 0 && query.value(2).toLongLong() - first + 1 == count_
                  ? std::optional<qint64>(first)
                  : std::nullopt;
  return count_;
}

QMap<qint64, QString> ReportRows::longRemarks() const {
  if (keyed_) {
    // Every long remark through its index; those of the range are placed by their keys.
    QSqlQuery query = Sql::exec(db_, QStringLiteral("SELECT 编号, 备注 FROM t_person WHERE ") +
                                         LongRemarks::condition(db_));
    QMap<qint64, QString> byPosition;
    while (query.next()) {
      const qint64 key = query.value(0).toLongLong();
      const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
      if (at != keys_.end() && *at == key)
        byPosition.insert(at - keys_.begin(), query.value(1).toString());
    }
    return byPosition;
  }
  QSqlQuery query =
      Sql::exec(db_,
                QStringLiteral("SELECT 编号, 备注 FROM t_person") +
                    where(LongRemarks::condition(db_)) + QStringLiteral("ORDER BY 编号"),
                values());
  QVector<QPair<qint64, QString>> found;
  while (query.next()) found.append({query.value(0).toLongLong(), query.value(1).toString()});
  // With gaps, each position counts only the persons since the one before, so all of them
  // together read the table once; one prepared statement serves every count.
  QMap<qint64, QString> byPosition;
  QSqlQuery between = Sql::prepare(db_, QStringLiteral("SELECT count(*) FROM t_person") +
                                            where(QStringLiteral("编号 > ? AND 编号 < ?")));
  qint64 position = -1;
  qint64 previous = std::numeric_limits<qint64>::min();
  for (const auto& [key, remarks] : found) {
    if (firstKey_) {
      byPosition.insert(key - *firstKey_, remarks);
      continue;
    }
    Sql::run(between, values({previous, key}));
    between.next();
    position += between.value(0).toLongLong() + 1;
    between.finish();
    previous = key;
    byPosition.insert(position, remarks);
  }
  return byPosition;
}

QVector<ReportPerson> ReportRows::range(qint64 first, int n) {
  QVector<ReportPerson> persons;
  if (n <= 0 || first < 0 || first >= count_) return persons;
  const QString select =
      QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM t_person");
  const QString page = QStringLiteral("ORDER BY 编号 LIMIT ?");
  QSqlQuery query;
  if (keyed_) {
    query = byKeys(first, n);
  } else if (first == 0) {
    query = Sql::exec(db_, select + where() + page, values({n}));
  } else if (firstKey_) {
    query = Sql::exec(db_, select + where(QStringLiteral("编号 >= ?")) + page,
                      values({*firstKey_ + first, n}));
  } else if (keyBefore_.contains(first)) {
    query = Sql::exec(db_, select + where(QStringLiteral("编号 > ?")) + page,
                      values({keyBefore_.value(first), n}));
  } else {
    // A jump: find the page's first key by position, counting from the nearer end.
    const bool fromEnd = first > count_ / 2;
    const QString startKey = fromEnd ? QStringLiteral("ORDER BY 编号 DESC LIMIT 1 OFFSET ?")
                                     : QStringLiteral("ORDER BY 编号 LIMIT 1 OFFSET ?");
    const qint64 skip = fromEnd ? count_ - 1 - first : first;
    // The range's values come twice: for the page and for the search of its first key.
    query = Sql::exec(db_,
                      select +
                          where(QStringLiteral("编号 >= (SELECT 编号 FROM t_person") + where() +
                                startKey + QLatin1Char(')')) +
                          page,
                      values(values({qMax<qint64>(0, skip), n})));
  }
  qint64 lastKey = 0;
  while (query.next()) {
    lastKey = query.value(0).toLongLong();
    persons << personFrom(query);
  }
  if (!persons.isEmpty()) keyBefore_.insert(first + persons.size(), lastKey);
  return persons;
}

ReportRows::Cursor::Cursor(const QSqlDatabase& db, const ReportRange& range) {
  const ReportRange::Condition condition = range.condition();
  query_ = Sql::exec(db,
                     QStringLiteral("SELECT ") + ReportRows::selectList() +
                         QStringLiteral(" FROM t_person") + whereOf(condition.where, {}) +
                         QStringLiteral("ORDER BY 编号"),
                     condition.values);
}

ReportRows::Cursor::Cursor(const ReportRows& rows) {
  if (rows.keysRead_) {
    rows_ = &rows;
    nextBatch();
    return;
  }
  const QVariantList values = rows.values();
  query_ = Sql::exec(rows.db_,
                     QStringLiteral("SELECT ") + ReportRows::selectList() +
                         QStringLiteral(" FROM t_person") + rows.where() +
                         QStringLiteral("ORDER BY 编号"),
                     values);
}

bool ReportRows::Cursor::nextBatch() {
  const qint64 size = static_cast<qint64>(rows_->keys_.size());
  if (nextKey_ >= size) return false;
  constexpr int kBatch = 256;
  // The old statement goes first: PostgreSQL cannot drop it while the new one streams rows.
  query_ = QSqlQuery();
  query_ = rows_->byKeys(nextKey_, kBatch);
  nextKey_ += kBatch;
  return true;
}

bool ReportRows::Cursor::next(ReportPerson& person) {
  while (!query_.isActive() || !query_.next()) {
    // A cursor that stops on an error must not pass for the end of the register.
    if (query_.isActive() && query_.lastError().isValid())
      throw DatabaseError::fromSql(query_.lastError());
    // Read by keys: on to the next batch (one whose persons were all deleted meanwhile gives
    // none).
    if (!rows_ || !nextBatch()) return false;
  }
  person = ReportRows::personFrom(query_);
  return true;
}
