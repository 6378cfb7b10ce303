#include "data/DatabaseError.h"

#include <QStringList>

namespace {

// SQLite's busy codes: SQLITE_BUSY and its extended forms (recovery, snapshot, timeout), and
// SQLITE_LOCKED (a table held by another connection of this process).
bool isSqliteBusy(const QString& code, const QString& message) {
  static const QStringList codes = {QStringLiteral("5"),   QStringLiteral("261"),
                                    QStringLiteral("517"), QStringLiteral("773"),
                                    QStringLiteral("6"),   QStringLiteral("262")};
  return codes.contains(code) || message == QLatin1String("database is locked") ||
         message == QLatin1String("database table is locked");
}

DatabaseError::Kind classify(const QString& code, const QString& message) {
  // SQLite: 19 (constraint), 1555/2067 (primary key/unique); PostgreSQL: SQLSTATE 23505.
  if (code == QLatin1String("23505") || code == QLatin1String("1555") ||
      code == QLatin1String("2067") ||
      message.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive))
    return DatabaseError::Kind::UniqueViolation;
  // PostgreSQL connection exceptions (class 08), server shutdown (57P0x).
  if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0")) ||
      message.contains(QLatin1String("server closed the connection"), Qt::CaseInsensitive) ||
      message.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive) ||
      message.contains(QLatin1String("connection to server"), Qt::CaseInsensitive))
    return DatabaseError::Kind::ConnectionLost;
  if (code == QLatin1String("26") || message.contains(QLatin1String("not a database")))
    return DatabaseError::Kind::NotADatabase;
  if (code == QLatin1String("55P03")) return DatabaseError::Kind::Busy;
  return DatabaseError::Kind::Other;
}

}  // namespace

DatabaseError::DatabaseError(QString code, QString message, Kind kind)
    : std::runtime_error(QString(code + QLatin1String(": ") + message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)),
      kind_(kind) {}

DatabaseError DatabaseError::fromSql(const QSqlError& error) {
  QString code = error.nativeErrorCode();
  QString message = error.databaseText().trimmed();
  if (message.isEmpty()) message = error.driverText().trimmed();
  if (message.isEmpty()) message = error.text().trimmed();
  if (code.isEmpty()) code = QString::number(static_cast<int>(error.type()));
  return fromEngine(code, message);
}

DatabaseError DatabaseError::fromEngine(QString code, QString message) {
  // PostgreSQL's lock_timeout: another desk held the rows longer than this desk would wait.
  if (code == QLatin1String("55P03"))
    message = QStringLiteral("等待其他电脑正在修改的数据超时，此次操作没有完成，请稍后再试（%1）")
                  .arg(message);
  // SQLite's busy timeout: another desk (or program) kept the file's write lock longer than this
  // desk waits, e.g. behind slow commits on a busy disk. The transaction never began or was
  // rolled back, so nothing is half-written and the same action works once the lock is free.
  if (isSqliteBusy(code, message))
    return {std::move(code),
            QStringLiteral("数据库正忙，请稍后重试。此次操作没有保存，已经保存的数据不受影响（%1）")
                .arg(message),
            Kind::Busy};
  const Kind kind = classify(code, message);
  return {std::move(code), std::move(message), kind};
}

QString DatabaseError::text() const {
  return code_ + QLatin1String(": ") + message_;
}
