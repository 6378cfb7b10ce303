/*
 * Carries out administrators' changes to accounts and returns a Result holding an outcome and the
 * message to show. Each change first asks AccessRules whether the session may manage accounts. A
 * change to an existing account opens a Transaction and reads the account through
 * accountForChange, which locks the row on PostgreSQL. It then checks its guards and either
 * returns a refusal before anything is written, or updates t_user, writes an AuditLog line and
 * commits. Adding an account is left to AccountStore, which does its own checks and transaction.
 */
#include "users/AccountAdministration.h"

#include <optional>

#include "data/AccountRoles.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DateText.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "users/AccessRules.h"
#include "users/AccountStore.h"
#include "users/LoginThrottle.h"
#include "users/PasswordHash.h"
#include "users/PasswordRules.h"

namespace {

using Outcome = AccountAdministration::Outcome;
using Result = AccountAdministration::Result;

Result refused(Outcome outcome, const QString& message) {
  return {outcome, message};
}

Result notAllowed() {
  return refused(Outcome::NotAllowed, AccessRules::kAdministratorsOnly);
}

Result noSuchAccount(const QString& name) {
  return refused(Outcome::NoSuchAccount, QStringLiteral("没有名为“%1”的用户！").arg(name));
}

// Only the two roles match, exactly as written.
bool isRole(const QString& role) {
  return role == AccountRoles::kAdministrator || role == AccountRoles::kClerk;
}

// SQLite gets no locking clause.
QString forUpdate(const QSqlDatabase& db) {
  return Database::isPostgres(db) ? QStringLiteral(" FOR UPDATE") : QString();
}

}  // namespace

// Lists the accounts without asking AccessRules.
QList<AccountAdministration::Account> AccountAdministration::accounts() const {
  QSqlQuery query = Sql::exec(
      db_, QStringLiteral("SELECT 用户名, 角色, 停用, 注册时间 FROM t_user ORDER BY 用户名"));
  QList<Account> result;
  while (query.next())
    result.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toBool(),
                   DateText::fromColumn(query.value(3))});
  return result;
}

std::optional<AccountAdministration::Account> AccountAdministration::accountForChange(
    const QString& name) const {
  // Where several rows share the name, the row stored first is the one read.
  const QString order =
      Database::isPostgres(db_) ? QStringLiteral("ctid") : QStringLiteral("rowid");
  QSqlQuery query =
      Sql::exec(db_,
                QStringLiteral("SELECT 用户名, 角色, 停用 FROM t_user WHERE 用户名 = ? ORDER BY %1 "
                               "LIMIT 1")
                        .arg(order) +
                    forUpdate(db_),
                {Sql::text(name)});
  if (!query.next()) return std::nullopt;
  return Account{query.value(0).toString(), query.value(1).toString(), query.value(2).toBool(), {}};
}

// Rows are counted one by one rather than with COUNT(*), because PostgreSQL does not allow FOR
// UPDATE together with an aggregate, and the rows must be locked.
int AccountAdministration::enabledAdministrators() const {
  QSqlQuery query = Sql::exec(
      db_, QStringLiteral("SELECT 用户名 FROM t_user WHERE 角色 = ? AND NOT 停用") + forUpdate(db_),
      {AccountRoles::kAdministrator});
  int count = 0;
  while (query.next()) ++count;
  return count;
}

Result AccountAdministration::add(const QString& name, const QString& password, const QString& role,
                                  const QDate& registered) const {
  if (!AccessRules::sessionMay(AccessRules::Action::ManageAccounts)) return notAllowed();
  // The role is checked here, but AccountStore may still grant administrator when the table is
  // empty.
  if (!isRole(role))
    return refused(Outcome::UnknownRole, QStringLiteral("角色只能是管理员或办事员！"));
  switch (AccountStore(db_).add(name, password, registered, role)) {
    case AccountStore::Added::Added:
      return {Outcome::Done, QStringLiteral("添加完毕")};
    case AccountStore::Added::NameTaken:
      return refused(Outcome::NameTaken,
                     QStringLiteral("用户名“%1”已经存在，请换一个用户名！").arg(name));
    case AccountStore::Added::WeakPassword:
      break;
  }
  // The weak-password message is rebuilt from PasswordRules, because AccountStore reports only the
  // outcome.
  return refused(Outcome::WeakPassword, PasswordRules::problem(name, password));
}

Result AccountAdministration::setDisabled(const QString& name, bool disabled) const {
  if (!AccessRules::sessionMay(AccessRules::Action::ManageAccounts)) return notAllowed();
  Transaction transaction(db_);
  const std::optional<Account> account = accountForChange(name);
  if (!account) return noSuchAccount(name);
  const QString done = disabled ? QStringLiteral("已停用用户“%1”").arg(account->name)
                                : QStringLiteral("已启用用户“%1”").arg(account->name);
  // Nothing to change, nothing to log.
  if (account->disabled == disabled) return {Outcome::Done, done};
  // The session's own account is matched ignoring case. Enabling one's own account is not refused.
  if (disabled && account->name.compare(Session::account(), Qt::CaseInsensitive) == 0)
    return refused(Outcome::OwnAccount, QStringLiteral("不能停用自己正在使用的账号！"));
  // The equal-state case has returned already, so this enabled administrator is among those
  // counted, and a count of 1 means it is the only one.
  if (disabled && account->role == AccountRoles::kAdministrator && enabledAdministrators() <= 1)
    return refused(Outcome::LastAdministrator,
                   QStringLiteral("“%1”是最后一个启用的管理员，不能停用！").arg(account->name));
  // The update matches on the name, so every row with that name changes.
  Sql::exec(db_, QStringLiteral("UPDATE t_user SET 停用 = ? WHERE 用户名 = ?"),
            {disabled, Sql::text(account->name)});
  AuditLog(db_).record(disabled ? AuditLog::kAccountDisabled : AuditLog::kAccountEnabled,
                       account->name);
  transaction.commit();
  return {Outcome::Done, done};
}

Result AccountAdministration::resetPassword(const QString& name, const QString& password) const {
  if (!AccessRules::sessionMay(AccessRules::Action::ManageAccounts)) return notAllowed();
  // The password is checked and hashed before the transaction opens, so the locked section does
  // not include the hashing.
  if (const QString problem = PasswordRules::problem(name, password); !problem.isEmpty())
    return refused(Outcome::WeakPassword, problem);
  const QString hash = PasswordHash::hash(password);
  Transaction transaction(db_);
  const std::optional<Account> account = accountForChange(name);
  if (!account) return noSuchAccount(name);
  Sql::exec(db_, QStringLiteral("UPDATE t_user SET 密码 = ? WHERE 用户名 = ?"),
            {hash, Sql::text(account->name)});
  // The account's owner may log in at once with the new password.
  LoginThrottle(db_, &QDateTime::currentDateTime).clear(account->name);
  AuditLog(db_).record(AuditLog::kPasswordReset, account->name);
  transaction.commit();
  return {Outcome::Done, QStringLiteral("已重置用户“%1”的密码").arg(account->name)};
}

Result AccountAdministration::setRole(const QString& name, const QString& role) const {
  if (!AccessRules::sessionMay(AccessRules::Action::ManageAccounts)) return notAllowed();
  if (!isRole(role))
    return refused(Outcome::UnknownRole, QStringLiteral("角色只能是管理员或办事员！"));
  Transaction transaction(db_);
  const std::optional<Account> account = accountForChange(name);
  if (!account) return noSuchAccount(name);
  const QString done = QStringLiteral("已将用户“%1”设为%2").arg(account->name, role);
  // A role that is already set returns Done without writing or logging anything.
  if (account->role == role) return {Outcome::Done, done};
  // A disabled administrator is not among those counted and may be demoted freely.
  if (account->role == AccountRoles::kAdministrator && !account->disabled &&
      enabledAdministrators() <= 1)
    return refused(
        Outcome::LastAdministrator,
        QStringLiteral("“%1”是最后一个启用的管理员，不能改为%2！").arg(account->name, role));
  Sql::exec(db_, QStringLiteral("UPDATE t_user SET 角色 = ? WHERE 用户名 = ?"),
            {role, Sql::text(account->name)});
  // The log detail records the old and new role, for example 管理员 → 办事员.
  AuditLog(db_).record(AuditLog::kRoleChanged, account->name,
                       QStringLiteral("%1 → %2").arg(account->role, role));
  transaction.commit();
  // An administrator who made himself a clerk is one from now on.
  if (account->name.compare(Session::account(), Qt::CaseInsensitive) == 0) Session::setRole(role);
  return {Outcome::Done, done};
}
