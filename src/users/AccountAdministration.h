#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// What administrators do to staff accounts: add them with a role, disable and enable them,
// reset a password, change a role. Each step asks AccessRules first, writes its change and its
// log line in one transaction, and keeps at least one enabled administrator. Accounts are
// never deleted.
class AccountAdministration {
 public:
  enum class Outcome {
    Done,
    NotAllowed,  // the signed-in account is no administrator
    NoSuchAccount,
    NameTaken,
    WeakPassword,
    UnknownRole,
    LastAdministrator,  // it would leave no enabled administrator
    OwnAccount,         // an administrator cannot disable the account he works under
  };
  struct Result {
    Outcome outcome = Outcome::Done;
    QString message;  // what to tell the administrator, done or refused
    bool done() const { return outcome == Outcome::Done; }
  };
  struct Account {
    QString name;
    QString role;
    bool disabled = false;
    QDate registered;
  };

  explicit AccountAdministration(QSqlDatabase db) : db_(std::move(db)) {}

  // Every account, by name.
  QList<Account> accounts() const;
  Result add(const QString& name, const QString& password, const QString& role,
             const QDate& registered) const;
  Result setDisabled(const QString& name, bool disabled) const;
  Result resetPassword(const QString& name, const QString& password) const;
  Result setRole(const QString& name, const QString& role) const;

 private:
  // The account of that name, read for change (locked on PostgreSQL until the commit).
  std::optional<Account> accountForChange(const QString& name) const;
  // How many enabled administrators there are, each locked until the commit on PostgreSQL
  // so that two administrators demoting each other at once cannot both succeed.
  int enabledAdministrators() const;

  QSqlDatabase db_;
};
