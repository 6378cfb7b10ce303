/*
 * Keeps the t_user accounts: adding them, checking logins and changing passwords, with failed
 * attempts counted by LoginThrottle. Several rows may share a name; they are read in storage order
 * (ctid or rowid), and the first row whose password matches decides the outcome. A stored value is
 * either a hash or a password as typed, and a login that matches one as typed replaces it with a
 * hash. Every failure is logged under the name, or under kUnknownAccount when no row has that
 * name, and is counted towards the lock in the same transaction.
 */
#include "users/AccountStore.h"

#include "data/AccountRoles.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "users/PasswordHash.h"
#include "users/PasswordRules.h"

namespace {

// A Null stored password never matches, not even an empty one typed in.
bool isLegacyMatch(const QVariant& stored, const QString& password) {
  return !stored.isNull() && PasswordHash::equalsKeptAsTyped(stored.toString(), password);
}

// On PostgreSQL the ctid is bound as text and cast back in the statement.
QString rowIdentity(const QSqlDatabase& db) {
  return Database::isPostgres(db) ? QStringLiteral("ctid = ?::tid") : QStringLiteral("rowid = ?");
}

}  // namespace

// A null clock falls back to the current time.
AccountStore::AccountStore(QSqlDatabase db, LoginThrottle::Clock clock)
    : db_(db), throttle_(db, clock ? std::move(clock) : &QDateTime::currentDateTime) {}

int AccountStore::count() const {
  return Sql::scalar(db_, QStringLiteral("SELECT COUNT(*) FROM t_user")).toInt();
}

bool AccountStore::exists(const QString& name) const {
  return Sql::exec(db_, QStringLiteral("SELECT 1 FROM t_user WHERE 用户名 = ?"), {Sql::text(name)})
      .next();
}

AccountStore::Added AccountStore::add(const QString& name, const QString& password,
                                      const QDate& registered, const QString& role) const {
  // A weak password is refused before the name is looked up.
  if (!PasswordRules::problem(name, password).isEmpty()) return Added::WeakPassword;
  if (exists(name)) return Added::NameTaken;
  const QString hash = PasswordHash::hash(password);
  Transaction transaction(db_);
  // The unique index refuses a name another desk added meanwhile; a database made before the
  // index existed is checked here.
  if (exists(name)) return Added::NameTaken;
  // Someone must be able to manage the accounts.
  const QString granted = count() == 0 ? AccountRoles::kAdministrator : role;
  // The first account ever added is made administrator whatever role was asked for.
  insert(name, hash, registered, granted);
  AuditLog(db_).record(AuditLog::kAccountAdded, name, QStringLiteral("角色=") + granted);
  transaction.commit();
  return Added::Added;
}

AccountStore::Login AccountStore::logIn(const QString& name, const QString& password,
                                        const QDate& today) const {
  // With no accounts at all, the first name and password that pass the rules become the
  // administrator account and are accepted at once.
  if (count() == 0) {
    if (name.isEmpty()) return Login::NameMissing;
    if (password.isEmpty()) return Login::PasswordMissing;
    if (!PasswordRules::problem(name, password).isEmpty()) return Login::WeakPassword;
    const QString hash = PasswordHash::hash(password);
    Transaction transaction(db_);
    // Another desk may have created the first account meanwhile: then it is checked as usual.
    if (count() == 0) {
      insert(name, hash, today, AccountRoles::kAdministrator);
      AuditLog(db_).recordFor(name, AuditLog::kAccountAdded, name,
                              QStringLiteral("角色=") + AccountRoles::kAdministrator);
      transaction.commit();
      return Login::Accepted;
    }
  }
  // A locked name is refused whatever the password, without checking it: a name with an
  // account and one without are treated alike.
  if (throttle_.secondsLocked(name) > 0) {
    Transaction transaction(db_);
    const QString tried = rowsNamed(name, false).isEmpty() ? kUnknownAccount : name;
    AuditLog(db_).recordFor(tried, AuditLog::kLoginFailed, tried, QStringLiteral("锁定中"));
    transaction.commit();
    return Login::Locked;
  }
  if (accepts(name, password)) {
    // A successful login clears the name's failure count.
    throttle_.clear(name);
    return Login::Accepted;
  }
  // Locked is returned only when this failure is the one that sets the lock.
  return refuseLogin(name, {}) ? Login::Locked : Login::Refused;
}

qint64 AccountStore::secondsLocked(const QString& name) const {
  return throttle_.secondsLocked(name);
}

QString AccountStore::roleOf(const QString& name) const {
  const QString order =
      Database::isPostgres(db_) ? QStringLiteral("ctid") : QStringLiteral("rowid");
  return Sql::scalar(db_,
                     QStringLiteral("SELECT 角色 FROM t_user WHERE 用户名 = ? ORDER BY %1 LIMIT 1")
                         .arg(order),
                     {Sql::text(name)})
      .toString();
}

// Returns whether this failure locked the name. The failure line, the count and any lock line are
// written in one transaction.
bool AccountStore::refuseLogin(const QString& name, const QString& details) const {
  Transaction transaction(db_);
  // What was typed for a name that is no account may be a password typed into the wrong box.
  const QString tried = rowsNamed(name, false).isEmpty() ? kUnknownAccount : name;
  AuditLog(db_).recordFor(tried, AuditLog::kLoginFailed, tried, details);
  const bool locked = throttle_.countFailure(name);
  if (locked)
    AuditLog(db_).recordFor(tried, AuditLog::kLoginLocked, tried,
                            QStringLiteral("连续%1次密码错误，锁定%2分钟")
                                .arg(LoginThrottle::kAttempts)
                                .arg(LoginThrottle::kLockSeconds / 60));
  transaction.commit();
  return locked;
}

AccountStore::PasswordChange AccountStore::changePassword(const QString& name,
                                                          const QString& oldPassword,
                                                          const QString& newPassword) const {
  // A weak new password and a locked name are refused without checking the old password or
  // counting a failure.
  if (!PasswordRules::problem(name, newPassword).isEmpty()) return PasswordChange::WeakPassword;
  if (throttle_.secondsLocked(name) > 0) return PasswordChange::Locked;
  const QString hash = PasswordHash::hash(newPassword);
  {
    Transaction transaction(db_);
    const std::optional<Row> row = firstMatch(rowsNamed(name, true), oldPassword);
    if (row && !row->disabled) {
      // Only the matched row is changed, found by its ctid or rowid, not by its name.
      Sql::exec(db_, QStringLiteral("UPDATE t_user SET 密码 = ? WHERE ") + rowIdentity(db_),
                {hash, row->id});
      AuditLog(db_).record(AuditLog::kPasswordChanged, name);
      throttle_.clear(name);
      transaction.commit();
      return PasswordChange::Changed;
    }
  }
  // A wrong old password, or a disabled account, counts as a failed login with the detail 修改密码.
  return refuseLogin(name, QStringLiteral("修改密码")) ? PasswordChange::Locked
                                                       : PasswordChange::Refused;
}

QList<AccountStore::Row> AccountStore::rowsNamed(const QString& name, bool forUpdate) const {
  QString sql = Database::isPostgres(db_)
                    ? QStringLiteral(
                          "SELECT ctid::text, 密码, 停用 FROM t_user WHERE 用户名 = ? "
                          "ORDER BY ctid")
                    : QStringLiteral(
                          "SELECT rowid, 密码, 停用 FROM t_user WHERE 用户名 = ? "
                          "ORDER BY rowid");
  // Rows are locked only on PostgreSQL and only when asked for.
  if (forUpdate && Database::isPostgres(db_)) sql += QStringLiteral(" FOR UPDATE");
  QSqlQuery query = Sql::exec(db_, sql, {Sql::text(name)});
  QList<Row> rows;
  while (query.next()) rows.append({query.value(0), query.value(1), query.value(2).toBool()});
  return rows;
}

// Rows are tried in order: hashed values through verify, others as typed.
std::optional<AccountStore::Row> AccountStore::firstMatch(const QList<Row>& rows,
                                                          const QString& password) {
  bool hashChecked = false;
  for (const Row& row : rows) {
    const QString stored = row.stored.toString();
    if (PasswordHash::isHash(stored)) {
      hashChecked = true;
      if (PasswordHash::verify(stored, password)) return row;
    } else if (isLegacyMatch(row.stored, password)) {
      return row;
    }
  }
  // When no row held a hash (no rows, or only values as typed), a decoy hash is verified, so such
  // a name takes about as long as one with a hash.
  if (!hashChecked) PasswordHash::verify(PasswordHash::decoyHash(), password);
  return std::nullopt;
}

bool AccountStore::accepts(const QString& name, const QString& password) const {
  const std::optional<Row> row = firstMatch(rowsNamed(name, false), password);
  // Only the first matching row decides: if it is disabled, a later enabled row with the same
  // password is not tried.
  if (!row || row->disabled) return false;
  if (!PasswordHash::isHash(row->stored.toString())) storeHashOfLegacy(*row, password);
  return true;
}

void AccountStore::storeHashOfLegacy(const Row& row, const QString& password) const {
  const QString hash = PasswordHash::hash(password);
  Transaction transaction(db_);
  // The row is read again under the write lock and compared here: the password as typed
  // never goes to the server, whose statement log would keep it. A row changed meanwhile
  // (or one that took over a freed ctid) no longer holds it and is left alone.
  QString read = QStringLiteral("SELECT 密码 FROM t_user WHERE ") + rowIdentity(db_);
  if (Database::isPostgres(db_)) read += QStringLiteral(" FOR UPDATE");
  // The function returns without committing when the row no longer holds the typed password.
  if (!isLegacyMatch(Sql::scalar(db_, read, {row.id}), password)) return;
  Sql::exec(db_, QStringLiteral("UPDATE t_user SET 密码 = ? WHERE ") + rowIdentity(db_),
            {hash, row.id});
  transaction.commit();
}

// No checks are made here; add and logIn check the name and password before they call it.
void AccountStore::insert(const QString& name, const QString& hash, const QDate& registered,
                          const QString& role) const {
  Sql::exec(db_,
            QStringLiteral("INSERT INTO t_user (用户名, 密码, 注册时间, 角色) VALUES (?, ?, ?, ?)"),
            {Sql::text(name), hash, registered, role});
}
