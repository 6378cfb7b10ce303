/*
 * Lists the log's actions and writes its lines. recordAt encodes the values and opens its own
 * transaction only when none is open. It then either runs the lock and the append statement
 * together on PostgreSQL, or reads the last hash and the next 編号 and inserts a line hashed in C++
 * on SQLite. record and recordFor only fill in the account and the time.
 */
#include "data/AuditLog.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <optional>

#include "data/AuditChain.h"
#include "data/Database.h"
#include "data/PostgresHandle.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/SqliteHandle.h"
#include "data/Transaction.h"

namespace {

// Reports a transaction as open when Transaction knows of one on this connection, or when the
// engine's own handle says it is inside one. With neither handle available, the answer is false.
bool inTransaction(const QSqlDatabase& db) {
  if (Transaction::isOpenOn(db)) return true;
  if (PGconn* connection = PostgresHandle::of(db))
    return PQtransactionStatus(connection) != PQTRANS_IDLE;
  if (sqlite3* handle = SqliteHandle::of(db)) return sqlite3_get_autocommit(handle) == 0;
  return false;
}

// SQLite: the transaction holds the file's write lock, or takes it at the insert; one that
// read an older state first is refused there by the engine (SQLITE_BUSY_SNAPSHOT) rather than
// chaining onto a line that is no longer the last.
void appendOnSqlite(const QSqlDatabase& db, const QVariantList& values) {
  // The next 编号 is the larger of sqlite_sequence's counter and the highest 编号, plus one. For
  // example, a counter of 10 and a highest 编号 of 8 give 11, so a number once used is not handed
  // out again.
  QSqlQuery last = Sql::exec(
      db, QStringLiteral(
              "SELECT (SELECT 散列 FROM t_log ORDER BY 编号 DESC LIMIT 1), max(coalesce((SELECT "
              "seq FROM sqlite_sequence WHERE name = 't_log'), 0), coalesce((SELECT max(编号) "
              "FROM t_log), 0)) + 1"));
  // A SELECT without FROM yields exactly one row. On an empty log its first column is Null, and
  // previous becomes the empty text that starts the chain.
  last.next();
  const QString previous = last.value(0).toString();
  const AuditChain::Line line{last.value(1).toLongLong(),
                              values.at(0),
                              values.at(1),
                              values.at(2),
                              values.at(3),
                              values.at(4)};
  QVariantList row{line.id};
  row += values;
  row << AuditChain::hashOf(previous, line);
  Sql::exec(db,
            QStringLiteral("INSERT INTO t_log(编号, 时间, 账号, 操作, 记录, 内容, 散列) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?)"),
            row);
}

}  // namespace

QStringList AuditLog::actions() {
  QStringList list = {kPersonAdded,     kPersonChanged, kPersonDeleted, kIssued,
                      kImported,        kMigrated,      kExported,      kReportPdf,
                      kReportPrinted,   kBackedUp,      kRestored,      kAccountAdded,
                      kPasswordChanged, kPasswordReset, kRoleChanged,   kAccountDisabled,
                      kAccountEnabled,  kRolesUpgraded, kLoginFailed,   kLoginLocked};
  // Each lookup-table action is a verb followed by a kind, for example 添加 and 职称 make 添加职称; all
  // three of 职称's come before 类型's.
  for (const char* kind : {"职称", "类型"})
    for (const char* verb : {"添加", "修改", "删除"})
      list << QString::fromUtf8(verb) + QString::fromUtf8(kind);
  return list;
}

AuditLog::AuditLog(QSqlDatabase db) : db_(std::move(db)) {}

void AuditLog::record(const QString& action, const QString& key, const QString& details) const {
  recordFor(Session::account(), action, key, details);
}

void AuditLog::recordFor(const QString& account, const QString& action, const QString& key,
                         const QString& details) const {
  recordAt(QDateTime::currentDateTime(), account, action, key, details);
}

void AuditLog::recordAt(const QDateTime& time, const QString& account, const QString& action,
                        const QString& key, const QString& details) const {
  const QVariantList values{timeText(time), Sql::text(account), Sql::text(action), Sql::text(key),
                            Sql::text(details)};
  // The line before and the new one are read and written in one transaction.
  std::optional<Transaction> own;
  // When the caller already has a transaction, the line joins it and commits with it, so a change
  // that fails leaves no line.
  if (!inTransaction(db_)) own.emplace(db_);
  if (Database::isPostgres(db_))
    PostgresHandle::runTogether(
        db_, {{AuditChain::postgresLock(), {}}, {AuditChain::postgresAppend(), values}});
  else
    appendOnSqlite(db_, values);
  if (own) own->commit();
}

QString AuditLog::timeText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
