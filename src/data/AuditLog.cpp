#include "data/AuditLog.h"

#include "data/Session.h"
#include "data/SqlQuery.h"

AuditLog::AuditLog(QSqlDatabase db) : db_(std::move(db)) {}

void AuditLog::record(const QString& action, const QString& key, const QString& details) const {
  recordFor(Session::account(), action, key, details);
}

void AuditLog::recordFor(const QString& account, const QString& action, const QString& key,
                         const QString& details) const {
  Sql::exec(db_,
            QStringLiteral("INSERT INTO t_log(时间, 账号, 操作, 记录, 内容) VALUES(?, ?, ?, ?, ?)"),
            {timeText(QDateTime::currentDateTime()), Sql::text(account), Sql::text(action),
             Sql::text(key), Sql::text(details)});
}

QString AuditLog::timeText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
