/*
 * Counts wrong passwords per name in t_login_failure, one row per name hash. countFailure adds
 * one, and at kAttempts it sets the count back to 0 and 锁定至 to now plus kLockSeconds.
 * secondsLocked compares 锁定至 with the clock, and clear deletes the row.
 */
#include "users/LoginThrottle.h"

#include <QCryptographicHash>

#include "data/AuditLog.h"
#include "data/SqlQuery.h"

namespace {

// SQLite keeps the time as local 'yyyy-MM-dd HH:mm:ss' text, PostgreSQL as a timestamp.
QDateTime timeOf(const QVariant& value) {
  if (value.metaType().id() == QMetaType::QDateTime) return value.toDateTime();
  return QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

LoginThrottle::LoginThrottle(QSqlDatabase db, Clock clock)
    : db_(std::move(db)), clock_(std::move(clock)) {}

// The name is lower-cased first, so 'Li' and 'li' share one count. The table holds only the
// SHA-256 hex of the name, never the name typed.
QString LoginThrottle::keyOf(const QString& name) {
  return QString::fromLatin1(
      QCryptographicHash::hash(name.toLower().toUtf8(), QCryptographicHash::Sha256).toHex());
}

qint64 LoginThrottle::secondsLocked(const QString& name) const {
  const QVariant until = Sql::scalar(
      db_, QStringLiteral("SELECT 锁定至 FROM t_login_failure WHERE 名称散列 = ?"), {keyOf(name)});
  // No row or no lock time means no wait, and so does a time that cannot be read or has passed.
  if (until.isNull()) return 0;
  const QDateTime end = timeOf(until);
  const QDateTime now = clock_();
  return end.isValid() && now < end ? now.secsTo(end) : 0;
}

bool LoginThrottle::countFailure(const QString& name) const {
  const QString key = keyOf(name);
  Sql::exec(db_,
            QStringLiteral("INSERT INTO t_login_failure(名称散列, 次数) VALUES(?, 1) "
                           "ON CONFLICT(名称散列) DO UPDATE SET 次数 = t_login_failure.次数 + 1"),
            {key});
  const int count =
      Sql::scalar(db_, QStringLiteral("SELECT 次数 FROM t_login_failure WHERE 名称散列 = ?"), {key})
          .toInt();
  // Resetting to 0 means a fresh run of kAttempts wrong passwords is needed after the lock, not
  // just one more.
  if (count < kAttempts) return false;
  Sql::exec(db_,
            QStringLiteral("UPDATE t_login_failure SET 次数 = 0, 锁定至 = ? WHERE 名称散列 = ?"),
            {AuditLog::timeText(clock_().addSecs(kLockSeconds)), key});
  return true;
}

void LoginThrottle::clear(const QString& name) const {
  Sql::exec(db_, QStringLiteral("DELETE FROM t_login_failure WHERE 名称散列 = ?"), {keyOf(name)});
}

QString LoginThrottle::waitMessage(qint64 seconds) {
  const qint64 minutes = seconds / 60;
  const qint64 rest = seconds % 60;
  QString left;
  // 125 seconds read as 2分5秒, 120 as 2分钟, and 45 as 45秒.
  if (minutes > 0 && rest == 0)
    left = QStringLiteral("%1分钟").arg(minutes);
  else if (minutes > 0)
    left = QStringLiteral("%1分%2秒").arg(minutes).arg(rest);
  else
    left = QStringLiteral("%1秒").arg(rest);
  return QStringLiteral("登录失败次数过多，请在%1后再试").arg(left);
}
