#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

// Staff accounts in t_user. Passwords are kept only as hashes; user names match without
// regard to letter case, passwords with it. t_user has no key column, so a row is addressed
// by the engine's own row identity (SQLite rowid, PostgreSQL ctid), and "the first" account
// of a name is the oldest row.
class AccountStore {
 public:
  enum class Login {
    Accepted,
    Refused,          // no account with that name and password
    NameMissing,      // creating the first account needs a name ...
    PasswordMissing,  // ... and a password
  };

  // The name a failed login is logged under when the name typed is no account's: the text
  // typed is never kept, as it may be a password typed into the name box.
  static inline const QString kUnknownAccount = QStringLiteral("未知用户");

  explicit AccountStore(QSqlDatabase db) : db_(std::move(db)) {}

  int count() const;
  // Adds one account. False, and nothing written, when an account of that name (letter case
  // aside) exists already: a login could not tell the two apart.
  bool add(const QString& name, const QString& password, const QDate& registered) const;
  bool exists(const QString& name) const;
  // Checks a login. While t_user holds no account at all, a name and password become the
  // first account (registered on `today`) and are accepted.
  Login logIn(const QString& name, const QString& password, const QDate& today) const;
  // Gives the oldest account whose name and password match a new password. False, and
  // nothing written, when no account matches.
  bool changePassword(const QString& name, const QString& oldPassword,
                      const QString& newPassword) const;

 private:
  struct Row {
    QVariant id;      // rowid or ctid
    QVariant stored;  // 密码 as stored: a hash, an older database's plain text, or Null
  };

  QList<Row> rowsNamed(const QString& name, bool forUpdate) const;
  // The first row whose password matches. At least one hash is checked either way, so a
  // name without an account takes as long as a wrong password does.
  static std::optional<Row> firstMatch(const QList<Row>& rows, const QString& password);
  bool accepts(const QString& name, const QString& password) const;
  void storeHashOfLegacy(const Row& row, const QString& password) const;
  void insert(const QString& name, const QString& hash, const QDate& registered) const;

  QSqlDatabase db_;
};
