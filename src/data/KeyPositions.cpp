#include "data/KeyPositions.h"

#include <QSqlQuery>
#include <algorithm>

#include "data/KeyBlocks.h"
#include "data/SqlQuery.h"

KeyPositions KeyPositions::read(const QSqlDatabase& db, const QString& counts) {
  KeyPositions positions;
  // The table name is one of KeyBlocks' own.
  // A run may have several rows of counts (KeyBlocks on PostgreSQL); they add up.
  QSqlQuery query = Sql::exec(
      db,
      QStringLiteral("SELECT 块, sum(行数) FROM %1 GROUP BY 块 HAVING sum(行数) > 0 ORDER BY 块")
          .arg(counts));
  while (query.next()) {
    positions.runs_.append(query.value(0).toLongLong());
    positions.before_.append(positions.rows_);
    positions.rows_ += query.value(1).toLongLong();
  }
  return positions;
}

KeyPositions::Start KeyPositions::startOf(qint64 row) const {
  // The last run that starts at or before the row.
  const auto at = std::upper_bound(before_.cbegin(), before_.cend(), row) - 1;
  const qsizetype run = at - before_.cbegin();
  const qint64 next = run + 1 < before_.size() ? before_.at(run + 1) : rows_;
  const qint64 first = runs_.at(run) * KeyBlocks::kSize;
  const qint64 into = row - *at;
  if (next - *at == KeyBlocks::kSize) return {first + into, 0};
  return {first, into};
}
