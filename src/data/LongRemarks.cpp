/*
 * Builds the condition that the partial index over t_person(编号) and the report's query must both
 * repeat word for word, in a PostgreSQL or an SQLite form. It also creates that index on demand.
 * ensure looks the index up in the engine's catalogue before creating it, and turns any failure
 * other than a lost connection into a warning and a false return.
 */
#include "data/LongRemarks.h"

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"

namespace LongRemarks {

QString condition(const QSqlDatabase& db) {
  // On PostgreSQL one regular expression over the text matches any of the four line breaks.
  if (Database::isPostgres(db))
    return QStringLiteral("(length(备注) > %1 OR 备注::text ~ '[\\n\\r\\u2028\\u2029]')")
        .arg(kShortLength);
  // SQLite tests each break with instr, where char() takes code points, so 8232 and 8233 are
  // U+2028 and U+2029.
  return QStringLiteral(
             "(length(备注) > %1 OR instr(备注, char(10)) > 0 OR instr(备注, char(13)) > 0 OR "
             "instr(备注, char(8232)) > 0 OR instr(备注, char(8233)) > 0)")
      .arg(kShortLength);
}

namespace {

const QString kIndex = QStringLiteral("t_person_长备注");

// Looked up first: creating an index, even one that is there, locks the table on PostgreSQL.
bool present(const QSqlDatabase& db) {
  const QString lookup =
      Database::isPostgres(db)
          ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = ?")
          : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
  return Sql::scalar(db, lookup, {kIndex}).toLongLong() > 0;
}

}  // namespace

bool ensure(const QSqlDatabase& db) {
  try {
    if (present(db)) return true;
    Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON t_person(编号) WHERE %2")
                      .arg(kIndex, condition(db)));
    return true;
  } catch (const DatabaseError& error) {
    // A lost connection is rethrown so that the caller's handling of lost connections still runs.
    if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
    qWarning("remarks index not built: %s", qPrintable(error.text()));
    return false;
  }
}

}  // namespace LongRemarks
