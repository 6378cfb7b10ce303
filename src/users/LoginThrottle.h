#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// Failed logins by name (t_login_failure): after kAttempts wrong passwords a name waits
// kLockSeconds. A name is kept only as the SHA-256 of its lower-case form, whether or not it is
// an account's: a password typed into the name box is never stored, and the table tells no one
// which names exist.
class LoginThrottle {
 public:
  static constexpr int kAttempts = 5;
  static constexpr int kLockSeconds = 5 * 60;

  // Local time now; tests pass their own clock to see a lock begin and end without waiting.
  using Clock = std::function<QDateTime()>;

  LoginThrottle(QSqlDatabase db, Clock clock);

  // Seconds the name must still wait before it may try again; 0 when it may.
  qint64 secondsLocked(const QString& name) const;
  // Counts a wrong password for the name, in the caller's transaction; true when this one
  // locks it (the count starts again from nothing).
  bool countFailure(const QString& name) const;
  // A right password: the name's earlier failures no longer count.
  void clear(const QString& name) const;

  static QString keyOf(const QString& name);
  // "登录失败次数过多，请在4分30秒后再试"
  static QString waitMessage(qint64 seconds);

 private:
  QSqlDatabase db_;
  Clock clock_;
};
