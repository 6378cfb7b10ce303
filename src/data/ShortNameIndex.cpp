/*
 * Finds or builds the index behind name searches: on PostgreSQL a GIN index over
 * velmora_name_pieces of 人员姓名, matched through piecesCondition, and on SQLite an index on 人员姓名 and
 * 登记时间. Both of() and ensure() first look the engine's index name up in its catalogue; ensure()
 * builds only when that finds nothing, and turns every failure but a lost connection into false.
 */
#include "data/ShortNameIndex.h"

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace ShortNameIndex {

namespace {

const QString kSqliteIndex = QStringLiteral("t_person_人员姓名_登记时间");
const QString kPostgresIndex = QStringLiteral("t_person_人员姓名_pieces");

// Each character, and each run of two, of the name in lower case. Immutable as lower() is, so
// an index can hold it.
const QString kPiecesFunction = QStringLiteral(
    "CREATE OR REPLACE FUNCTION velmora_name_pieces(name text) RETURNS text[] LANGUAGE sql "
    "IMMUTABLE STRICT PARALLEL SAFE AS $$SELECT string_to_array(lower(name), NULL) || "
    "ARRAY(SELECT substr(lower(name), i, 2) FROM generate_series(1, length(lower(name)) - 1) "
    "AS i)$$");

// Looked up first: creating an index, even one that is there, locks the table on PostgreSQL.
bool present(const QSqlDatabase& db) {
  const QString lookup =
      Database::isPostgres(db)
          ? QStringLiteral(
                "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() "
                "AND indexname = ?")
          : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
  return Sql::scalar(db, lookup, {Database::isPostgres(db) ? kPostgresIndex : kSqliteIndex})
             .toLongLong() > 0;
}

}  // namespace

Kind of(const QSqlDatabase& db) {
  // Presence is judged by the index's name only; its columns are not checked.
  if (!present(db)) return Kind::None;
  return Database::isPostgres(db) ? Kind::Pieces : Kind::NamesWithDates;
}

// IF NOT EXISTS lets this statement run again on a database that already has the index.
QString createStatement() {
  return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON t_person(人员姓名, 登记时间)")
      .arg(kSqliteIndex);
}

// Array containment: a stored name matches when its pieces include every piece of the searched
// text, so a name abc, with pieces a, b, c, ab and bc, matches a search for bc but not for ac.
QString piecesCondition() {
  return QStringLiteral("velmora_name_pieces(人员姓名::text) @> velmora_name_pieces(?::text)");
}

bool ensure(const QSqlDatabase& db) {
  try {
    // Returning here avoids the transaction and the table lock that even a redundant CREATE INDEX
    // takes.
    if (present(db)) return true;
    Transaction transaction(db);
    if (Database::isPostgres(db)) {
      // The function must exist before the index whose expression calls it.
      Sql::exec(db, kPiecesFunction);
      Sql::exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON t_person USING gin "
                                   "(velmora_name_pieces(人员姓名::text))")
                        .arg(kPostgresIndex));
    } else {
      Sql::exec(db, createStatement());
    }
    transaction.commit();
    return true;
  } catch (const DatabaseError& error) {
    // A lost connection goes up to the caller; any other database error becomes a warning and
    // false.
    if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
    qWarning("short name index not built: %s", qPrintable(error.text()));
    return false;
  }
}

}  // namespace ShortNameIndex
