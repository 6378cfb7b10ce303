#include "data/KeyBlocks.h"

#include <QDebug>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace KeyBlocks {

const char* const kSqliteInsertTrigger = "t_person_block_insert";

namespace {

const QString kTable = QStringLiteral("t_person_block");
const QString kTriggers[] = {QStringLiteral("t_person_block_insert"),
                             QStringLiteral("t_person_block_delete"),
                             QStringLiteral("t_person_block_update")};

// SQLite: one row at a time, the key's run counted up or down.
const QString kAddCount = QStringLiteral(
    "INSERT INTO t_person_block(块, 行数) VALUES (%1, %2) ON CONFLICT(块) DO UPDATE SET 行数 = "
    "行数 + excluded.行数");
const QStringList& sqliteStatements() {
  static const QStringList statements = {
      QStringLiteral("CREATE TABLE t_person_block (块 INTEGER PRIMARY KEY, 行数 INTEGER NOT NULL)"),
      sqliteInsertTrigger(),
      QStringLiteral("CREATE TRIGGER t_person_block_delete AFTER DELETE ON t_person BEGIN "
                     "UPDATE t_person_block SET 行数 = 行数 - 1 WHERE 块 = OLD.编号 >> 10; END"),
      QStringLiteral("CREATE TRIGGER t_person_block_update AFTER UPDATE OF 编号 ON t_person "
                     "WHEN OLD.编号 IS NOT NEW.编号 BEGIN "
                     "UPDATE t_person_block SET 行数 = 行数 - 1 WHERE 块 = OLD.编号 >> 10; "
                     "INSERT INTO t_person_block(块, 行数) VALUES (NEW.编号 >> 10, 1) "
                     "ON CONFLICT(块) DO UPDATE SET 行数 = 行数 + 1; END"),
  };
  return statements;
}

// PostgreSQL: each statement adds one row per run it changed, with the change (+n or -n),
// and never updates one: desks adding persons while an import's transaction is open would
// otherwise wait for it, each holding the same run's row. Readers add the rows up; opening
// for writing folds them together again (compact).
const QStringList& postgresStatements() {
  static const QStringList statements = {
      QStringLiteral("CREATE TABLE t_person_block (块 bigint NOT NULL, 行数 bigint NOT NULL)"),
      QStringLiteral("CREATE INDEX t_person_block_块 ON t_person_block(块)"),
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION t_person_block_added() RETURNS trigger LANGUAGE plpgsql "
          "AS $$ BEGIN INSERT INTO t_person_block(块, 行数) SELECT 编号 >> 10, count(*) FROM "
          "added GROUP BY 1; RETURN NULL; END $$"),
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION t_person_block_removed() RETURNS trigger LANGUAGE plpgsql "
          "AS $$ BEGIN INSERT INTO t_person_block(块, 行数) SELECT 编号 >> 10, -count(*) FROM "
          "removed GROUP BY 1; RETURN NULL; END $$"),
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION t_person_block_moved() RETURNS trigger LANGUAGE plpgsql "
          "AS $$ BEGIN IF OLD.编号 IS DISTINCT FROM NEW.编号 THEN INSERT INTO "
          "t_person_block(块, 行数) VALUES (OLD.编号 >> 10, -1), (NEW.编号 >> 10, 1); END IF; "
          "RETURN NULL; END $$"),
      QStringLiteral("CREATE TRIGGER t_person_block_insert AFTER INSERT ON t_person "
                     "REFERENCING NEW TABLE AS added FOR EACH STATEMENT "
                     "EXECUTE FUNCTION t_person_block_added()"),
      QStringLiteral("CREATE TRIGGER t_person_block_delete AFTER DELETE ON t_person "
                     "REFERENCING OLD TABLE AS removed FOR EACH STATEMENT "
                     "EXECUTE FUNCTION t_person_block_removed()"),
      // Naming the key column here would forbid changing its type (a database of 32-bit keys
      // made 64-bit).
      QStringLiteral("CREATE TRIGGER t_person_block_update AFTER UPDATE ON t_person "
                     "FOR EACH ROW EXECUTE FUNCTION t_person_block_moved()"),
  };
  return statements;
}

// One row per run again. Only committed rows are folded: rows of transactions still open
// stay as they are, so the sums hold whatever other desks are doing.
const QString kCompact = QStringLiteral(
    "WITH gone AS (DELETE FROM t_person_block RETURNING 块, 行数) "
    "INSERT INTO t_person_block(块, 行数) SELECT 块, sum(行数) FROM gone GROUP BY 块 "
    "HAVING sum(行数) <> 0");

// Rows beyond one per run before opening folds them.
constexpr int kLoose = 1000;

void compact(const QSqlDatabase& db) {
  const QVariant loose =
      Sql::scalar(db, QStringLiteral("SELECT count(*) - count(DISTINCT 块) FROM t_person_block"));
  if (loose.toLongLong() < kLoose) return;
  Transaction transaction(db);
  Sql::exec(db, kCompact);
  transaction.commit();
}

const QString kFill = QStringLiteral(
    "INSERT INTO t_person_block(块, 行数) SELECT 编号 >> 10, count(*) FROM t_person GROUP BY 1");

bool complete(const QSqlDatabase& db) {
  QVariantList names{kTable};
  for (const QString& trigger : kTriggers) names << trigger;
  if (Database::isPostgres(db))
    return Sql::scalar(db,
                       QStringLiteral("SELECT (to_regclass(?) IS NOT NULL)::int + (SELECT count(*) "
                                      "FROM pg_trigger WHERE tgrelid = to_regclass('t_person') "
                                      "AND tgname IN (?, ?, ?))"),
                       names)
               .toInt() == 4;
  return Sql::scalar(db,
                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (?, ?, ?, ?) "
                                    "AND type IN ('table', 'trigger')"),
                     names)
             .toInt() == 4;
}

}  // namespace

QString sqliteInsertTrigger() {
  return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON t_person BEGIN %2; END")
      .arg(QString::fromLatin1(kSqliteInsertTrigger),
           kAddCount.arg(QStringLiteral("NEW.编号 >> 10"), QStringLiteral("1")));
}

QString addCountStatement() {
  return kAddCount.arg(QStringLiteral("?"), QStringLiteral("?"));
}

QString countsFor(const QSqlDatabase& db, const QString& table) {
  if (table.compare(QLatin1String("t_person"), Qt::CaseInsensitive) != 0) return {};
  return complete(db) ? kTable : QString();
}

void drop(const QSqlDatabase& db) {
  const bool postgres = Database::isPostgres(db);
  for (const QString& trigger : kTriggers)
    Sql::exec(db, postgres ? QStringLiteral("DROP TRIGGER IF EXISTS %1 ON t_person").arg(trigger)
                           : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger));
  Sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
}

bool ensure(const QSqlDatabase& db) {
  try {
    if (complete(db)) {
      if (Database::isPostgres(db)) compact(db);
      return true;
    }
    Transaction transaction(db);
    // No writer may slip between the count and the triggers; another desk opening the same
    // database waits here and then finds the counts made.
    if (Database::isPostgres(db))
      Sql::exec(db, QStringLiteral("LOCK TABLE t_person IN SHARE ROW EXCLUSIVE MODE"));
    if (complete(db)) return true;
    // Whatever part is missing, the counts are made anew: without their triggers they may
    // have missed changes.
    drop(db);
    for (const QString& statement :
         Database::isPostgres(db) ? postgresStatements() : sqliteStatements())
      Sql::exec(db, statement);
    Sql::exec(db, kFill);
    transaction.commit();
    return true;
  } catch (const DatabaseError& error) {
    if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
    qWarning("key block counts not made: %s", qPrintable(error.text()));
    return false;
  }
}

}  // namespace KeyBlocks
