#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

#include "data/AccountRoles.h"
#include "users/LoginThrottle.h"

// Staff accounts in t_user. Passwords are kept only as hashes; user names match without
// regard to letter case, passwords with it. t_user has no key column, so a row is addressed
// by the engine's own row identity (SQLite rowid, PostgreSQL ctid), and "the first" account
// of a name is the oldest row. Accounts are disabled (停用), never deleted, so the names in
// the log keep their meaning.
class AccountStore {
 public:
  enum class Login {
    Accepted,
    Refused,          // no enabled account with that name and password
    Locked,           // too many wrong passwords for the name: see secondsLocked()
    NameMissing,      // creating the first account needs a name ...
    PasswordMissing,  // ... and a password ...
    WeakPassword,     // ... that PasswordRules accepts
  };
  enum class Added { Added, NameTaken, WeakPassword };
  enum class PasswordChange { Changed, Refused, Locked, WeakPassword };

  // The name a failed login is logged under when the name typed is no account's: the text
  // typed is never kept, as it may be a password typed into the name box.
  static inline const QString kUnknownAccount = QStringLiteral("未知用户");

  explicit AccountStore(QSqlDatabase db, LoginThrottle::Clock clock = {});

  int count() const;
  // Adds one account with the role given; the first account of all is an administrator
  // whatever is asked. NameTaken, and nothing written, when an account of that name (letter
  // case aside) exists already: a login could not tell the two apart.
  Added add(const QString& name, const QString& password, const QDate& registered,
            const QString& role = AccountRoles::kClerk) const;
  bool exists(const QString& name) const;
  // Checks a login. While t_user holds no account at all, a name and password become the
  // first account (an administrator, registered on `today`) and are accepted. A disabled
  // account is refused as a wrong password is; wrong passwords for a name count towards its
  // lock (LoginThrottle), whether or not it is an account's.
  Login logIn(const QString& name, const QString& password, const QDate& today) const;
  // How long a name locked by wrong passwords must still wait, in seconds.
  qint64 secondsLocked(const QString& name) const;
  // The role of the account of that name; empty when there is none.
  QString roleOf(const QString& name) const;
  // Gives the oldest enabled account whose name and password match a new password. Refused,
  // and nothing written, when none matches; the wrong password counts as a failed login.
  PasswordChange changePassword(const QString& name, const QString& oldPassword,
                                const QString& newPassword) const;

 private:
  struct Row {
    QVariant id;      // rowid or ctid
    QVariant stored;  // 密码 as stored: a hash, an older database's plain text, or Null
    bool disabled = false;
  };

  QList<Row> rowsNamed(const QString& name, bool forUpdate) const;
  // The first row whose password matches. At least one hash is checked either way, so a
  // name without an account takes as long as a wrong password does.
  static std::optional<Row> firstMatch(const QList<Row>& rows, const QString& password);
  bool accepts(const QString& name, const QString& password) const;
  // Logs a refused login and counts it; true when it locked the name.
  bool refuseLogin(const QString& name, const QString& details) const;
  void storeHashOfLegacy(const Row& row, const QString& password) const;
  void insert(const QString& name, const QString& hash, const QDate& registered,
              const QString& role) const;

  QSqlDatabase db_;
  LoginThrottle throttle_;
};
