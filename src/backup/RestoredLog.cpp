/*
 * Carries the register's later log lines into a restore's copy of a backup. The constructor opens
 * a writable named connection to the copy, makes sure it has a log table and remembers its highest
 * 编号. carry then reads every t_log line above that number through a separate read-only connection
 * to the register. It inserts those lines unchanged into the copy in one transaction, followed by
 * the restore's own audit line. The copy's connection stays registered from construction until the
 * destructor closes and removes it.
 */
#include "backup/RestoredLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <stdexcept>

#include "data/AuditLog.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace {

// Every failure in this file leaves as std::runtime_error; a DatabaseError from the data layer is
// caught and rethrown through this with its message.
[[noreturn]] void fail(const QString& text) {
  throw std::runtime_error(text.toStdString());
}

// Registers a QSQLITE connection under `name`. Both modes wait up to 10000 ms for a lock. An open
// failure throws with the native path and the driver's reason.
QSqlDatabase connect(const QString& name, const QString& path, bool readOnly) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(path);
  db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000")
                                : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  if (!db.open())
    fail(QStringLiteral("无法打开数据库%1：%2")
             .arg(QDir::toNativeSeparators(path), db.lastError().text()));
  return db;
}

// The register's lines after `last`, each as its seven values.
QList<QVariantList> linesAfter(const QString& target, qint64 last) {
  QList<QVariantList> lines;
  // With no register file there is nothing to carry: the list is empty and no connection is ever
  // registered.
  if (!QFileInfo::exists(target)) return lines;
  const QString name = QStringLiteral("velmora-restore-register");
  {
    const QSqlDatabase db = connect(name, target, true);
    // When columnsOf finds no columns, no query runs and no lines are returned.
    const QStringList columns = Schema::columnsOf(db, QStringLiteral("t_log"));
    if (!columns.isEmpty()) {
      QSqlQuery query = Sql::exec(
          db,
          QStringLiteral("SELECT 编号, 时间, 账号, 操作, 记录, 内容, %1 FROM t_log WHERE 编号 > ? "
                         "ORDER BY 编号")
              .arg(columns.contains(QStringLiteral("散列")) ? QStringLiteral("散列")
                                                            : QStringLiteral("NULL")),
          {last});
      while (query.next()) {
        QVariantList values;
        for (int i = 0; i < 7; ++i) values << query.value(i);
        lines << values;
      }
    }
  }
  // The inner block has ended, so no QSqlDatabase under this name is alive when it is removed.
  QSqlDatabase::removeDatabase(name);
  return lines;
}

}  // namespace

RestoredLog::RestoredLog(const QString& copy)
    : connection_(QStringLiteral("velmora-restore-copy")) {
  try {
    const QSqlDatabase db = connect(connection_, copy, false);
    // ensureLog gives the copy a t_log to insert into. last_ is the backup's highest 编号, or 0 for
    // an empty log, in which case every register line is carried.
    Schema::ensureLog(db);
    last_ =
        Sql::scalar(db, QStringLiteral("SELECT coalesce(max(编号), 0) FROM t_log")).toLongLong();
  } catch (const DatabaseError& error) {
    fail(QStringLiteral("无法准备恢复的日志：%1").arg(error.message()));
  }
}

RestoredLog::~RestoredLog() {
  QSqlDatabase::database(connection_, false).close();
  QSqlDatabase::removeDatabase(connection_);
}

int RestoredLog::carry(const QString& target, const QString& backup, const QDateTime& madeAt,
                       const QString& account) {
  try {
    // The register is read before the transaction starts, on its own connection.
    const QList<QVariantList> lines = linesAfter(target, last_);
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    Transaction transaction(db);
    for (const QVariantList& line : lines)
      Sql::exec(db,
                QStringLiteral("INSERT INTO t_log(编号, 时间, 账号, 操作, 记录, 内容, 散列) "
                               "VALUES(?, ?, ?, ?, ?, ?, ?)"),
                line);
    AuditLog(db).recordFor(account.isEmpty() ? AuditLog::kSystemAccount : account,
                           AuditLog::kRestored,
                           QDir::toNativeSeparators(QFileInfo(backup).absoluteFilePath()),
                           QStringLiteral("备份时间=%1; 带回其后的日志%2条")
                               .arg(AuditLog::timeText(madeAt))
                               .arg(lines.size()));
    // The commit comes after the restore's line, so the carried lines and that line are committed
    // together; a throw before it skips the commit.
    transaction.commit();
    return int(lines.size());
  } catch (const DatabaseError& error) {
    fail(QStringLiteral("无法带回日志：%1").arg(error.message()));
  }
}
