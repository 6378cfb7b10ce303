#include "data/KeyBlocks.h"

#include <QDebug>
#include <QSqlQuery>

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
// A run's days only widen: a person leaving keeps them, so they bound its persons' days from
// outside. SQLite's min() of a value and Null is Null, hence the coalesce.
const QString kAddCount = QStringLiteral(
    "INSERT INTO t_person_block(块, 行数, 最早, 最晚) VALUES (%1, %2, %3, %3) ON CONFLICT(块) DO "
    "UPDATE SET 行数 = 行数 + excluded.行数, "
    "最早 = coalesce(min(最早, excluded.最早), 最早, excluded.最早), "
    "最晚 = coalesce(max(最晚, excluded.最晚), 最晚, excluded.最晚)");
const QStringList& sqliteStatements() {
  static const QStringList statements = {
      QStringLiteral("CREATE TABLE t_person_block (块 INTEGER PRIMARY KEY, 行数 INTEGER NOT NULL, "
                     "最早 DATE, 最晚 DATE)"),
      sqliteInsertTrigger(),
      QStringLiteral("CREATE TRIGGER t_person_block_delete AFTER DELETE ON t_person BEGIN "
                     "UPDATE t_person_block SET 行数 = 行数 - 1 WHERE 块 = OLD.编号 >> 10; END"),
      QStringLiteral("CREATE TRIGGER t_person_block_update AFTER UPDATE OF 编号, 登记时间 ON "
                     "t_person WHEN OLD.编号 IS NOT NEW.编号 OR OLD.登记时间 IS NOT NEW.登记时间 "
                     "BEGIN UPDATE t_person_block SET 行数 = 行数 - 1 WHERE 块 = OLD.编号 >> 10; "
                     "%1; END")
          .arg(kAddCount.arg(QStringLiteral("NEW.编号 >> 10"), QStringLiteral("1"),
                             QStringLiteral("NEW.登记时间"))),
  };
  return statements;
}

// PostgreSQL: each statement adds one row per run it changed, with the change (+n or -n),
// and never updates one: desks adding persons while an import's transaction is open would
// otherwise wait for it, each holding the same run's row. Readers add the rows up; opening
// for writing folds them together again (compact).
const QStringList& postgresStatements() {
  static const QStringList statements = {
      QStringLiteral("CREATE TABLE t_person_block (块 bigint NOT NULL, 行数 bigint NOT NULL, "
                     "最早 date, 最晚 date)"),
      QStringLiteral("CREATE INDEX t_person_block_块 ON t_person_block(块)"),
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION t_person_block_added() RETURNS trigger LANGUAGE plpgsql "
          "AS $$ BEGIN INSERT INTO t_person_block(块, 行数, 最早, 最晚) SELECT 编号 >> 10, "
          "count(*), min(登记时间), max(登记时间) FROM added GROUP BY 1; RETURN NULL; END $$"),
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION t_person_block_removed() RETURNS trigger LANGUAGE plpgsql "
          "AS $$ BEGIN INSERT INTO t_person_block(块, 行数) SELECT 编号 >> 10, -count(*) FROM "
          "removed GROUP BY 1; RETURN NULL; END $$"),
      QStringLiteral(
          "CREATE OR REPLACE FUNCTION t_person_block_moved() RETURNS trigger LANGUAGE plpgsql "
          "AS $$ BEGIN IF OLD.编号 IS DISTINCT FROM NEW.编号 OR OLD.登记时间 IS DISTINCT FROM "
          "NEW.登记时间 THEN INSERT INTO t_person_block(块, 行数, 最早, 最晚) VALUES "
          "(OLD.编号 >> 10, -1, NULL, NULL), (NEW.编号 >> 10, 1, NEW.登记时间, NEW.登记时间); "
          "END IF; RETURN NULL; END $$"),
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
    "WITH gone AS (DELETE FROM t_person_block RETURNING 块, 行数, 最早, 最晚) "
    "INSERT INTO t_person_block(块, 行数, 最早, 最晚) SELECT 块, sum(行数), min(最早), max(最晚) "
    "FROM gone GROUP BY 块 HAVING sum(行数) <> 0");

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
    "INSERT INTO t_person_block(块, 行数, 最早, 最晚) SELECT 编号 >> 10, count(*), min(登记时间), "
    "max(登记时间) FROM t_person GROUP BY 1");

bool complete(const QSqlDatabase& db) {
  QVariantList names{kTable};
  for (const QString& trigger : kTriggers) names << trigger;
  if (Database::isPostgres(db))
    return Sql::scalar(db,
                       QStringLiteral("SELECT (SELECT count(*) FROM pg_attribute WHERE attrelid "
                                      "= to_regclass(?) AND attname = '最晚') + (SELECT count(*) "
                                      "FROM pg_trigger WHERE tgrelid = to_regclass('t_person') "
                                      "AND tgname IN (?, ?, ?))"),
                       names)
               .toInt() == 4;
  // Counts made before the runs kept their days are made anew.
  return Sql::scalar(db,
                     QStringLiteral("SELECT count(*) + (SELECT count(*) FROM "
                                    "pragma_table_info('t_person_block') WHERE name = '最晚') - 1 "
                                    "FROM sqlite_master WHERE name IN (?, ?, ?, ?) "
                                    "AND type IN ('table', 'trigger')"),
                     names)
             .toInt() == 4;
}

}  // namespace

QString sqliteInsertTrigger() {
  return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON t_person BEGIN %2; END")
      .arg(QString::fromLatin1(kSqliteInsertTrigger),
           kAddCount.arg(QStringLiteral("NEW.编号 >> 10"), QStringLiteral("1"),
                         QStringLiteral("NEW.登记时间")));
}

QString addCountStatement() {
  // The earliest and latest day become placeholders of their own.
  return kAddCount.arg(QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"));
}

QString countsFor(const QSqlDatabase& db, const QString& table) {
  if (table.compare(QLatin1String("t_person"), Qt::CaseInsensitive) != 0) return {};
  return complete(db) ? kTable : QString();
}

QVector<KeyRange> runsRegisteredWithin(const QSqlDatabase& db, const QDate& from, const QDate& to,
                                       qint64 persons, int most) {
  // A run without days (its persons have none, or an earlier version folded them away) may
  // hold anyone.
  QString sql =
      QStringLiteral("SELECT 块, sum(行数) FROM t_person_block GROUP BY 块 HAVING sum(行数) > 0");
  QVariantList values;
  QStringList within;
  if (to.isValid()) {
    within << QStringLiteral("min(最早) <= ?");
    values << to;
  }
  if (from.isValid()) {
    within << QStringLiteral("max(最晚) >= ?");
    values << from;
  }
  if (!within.isEmpty())
    sql +=
        QStringLiteral(" AND (min(最早) IS NULL OR %1)").arg(within.join(QStringLiteral(" AND ")));
  sql += QStringLiteral(" ORDER BY 块");
  QVector<KeyRange> ranges;
  qint64 held = 0;
  QSqlQuery query = Sql::exec(db, sql, values);
  while (held < persons && query.next()) {
    const qint64 first = query.value(0).toLongLong() * kSize;
    if (!ranges.isEmpty() && ranges.last().end == first) {
      ranges.last().end = first + kSize;
    } else {
      if (ranges.size() == most) break;
      ranges.append({first, first + kSize});
    }
    held += query.value(1).toLongLong();
  }
  return ranges;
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
