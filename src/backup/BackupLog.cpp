/*
 * Writes one line in a register's audit log for a finished copy of that register, using a
 * connection that is opened and closed within the call.
 */
#include "backup/BackupLog.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DatabaseError.h"

namespace BackupLog {

void backedUp(const DatabaseLocation& location, const QString& file, const QString& account,
              const QString& details) {
  // The connection is named after the calling thread, so a copy logged from a worker thread never
  // shares a connection with another thread.
  const QString connection =
      QStringLiteral("velmora-backup-log-%1").arg(quintptr(QThread::currentThreadId()));
  try {
    {
      // The inner block ends db before Database::close, so nothing still holds the connection when
      // it is removed. The copy is already on disk by this point, so any failure is reported as a
      // copy that was written but not logged.
      const QSqlDatabase db = Database::open(location, connection, Database::Missing::Refuse);
      AuditLog(db).recordFor(account.isEmpty() ? AuditLog::kSystemAccount : account,
                             AuditLog::kBackedUp,
                             QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()), details);
    }
    Database::close(connection);
  } catch (const DatabaseError& error) {
    Database::close(connection);
    throw std::runtime_error(QStringLiteral("备份已写入%1，但未能记入日志：%2")
                                 .arg(QDir::toNativeSeparators(file), error.message())
                                 .toStdString());
  }
}

}  // namespace BackupLog
