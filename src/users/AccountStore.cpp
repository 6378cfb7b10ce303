#include "users/AccountStore.h"

#include "data/AccountRoles.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "users/PasswordHash.h"

namespace {

bool isLegacyMatch(const QVariant& stored, const QString& password) {
  return !stored.isNull() && PasswordHash::equalsKeptAsTyped(stored.toString(), password);
}

QString rowIdentity(const QSqlDatabase& db) {
  return Database::isPostgres(db) ? QStringLiteral("ctid = ?::tid") : QStringLiteral("rowid = ?");
}

}  // namespace

int AccountStore::count() const {
  return Sql::scalar(db_, QStringLiteral("SELECT COUNT(*) FROM t_user")).toInt();
}

bool AccountStore::exists(const QString& name) const {
  return Sql::exec(db_, QStringLiteral("SELECT 1 FROM t_user WHERE 用户名 = ?"), {Sql::text(name)})
      .next();
}

bool AccountStore::add(const QString& name, const QString& password,
                       const QDate& registered) const {
  if (exists(name)) return false;
  const QString hash = PasswordHash::hash(password);
  Transaction transaction(db_);
  // The unique index refuses a name another desk added meanwhile; a database made before the
  // index existed is checked here.
  if (exists(name)) return false;
  insert(name, hash, registered);
  AuditLog(db_).record(AuditLog::kAccountAdded, name);
  transaction.commit();
  return true;
}

AccountStore::Login AccountStore::logIn(const QString& name, const QString& password,
                                        const QDate& today) const {
  if (count() == 0) {
    if (name.isEmpty()) return Login::NameMissing;
    if (password.isEmpty()) return Login::PasswordMissing;
    const QString hash = PasswordHash::hash(password);
    Transaction transaction(db_);
    // Another desk may have created the first account meanwhile: then it is checked as usual.
    if (count() == 0) {
      insert(name, hash, today);
      AuditLog(db_).recordFor(name, AuditLog::kAccountAdded, name);
      transaction.commit();
      return Login::Accepted;
    }
  }
  if (accepts(name, password)) return Login::Accepted;
  Transaction transaction(db_);
  // What was typed for a name that is no account may be a password typed into the wrong box.
  const QString tried = rowsNamed(name, false).isEmpty() ? kUnknownAccount : name;
  AuditLog(db_).recordFor(tried, AuditLog::kLoginFailed, tried);
  transaction.commit();
  return Login::Refused;
}

bool AccountStore::changePassword(const QString& name, const QString& oldPassword,
                                  const QString& newPassword) const {
  const QString hash = PasswordHash::hash(newPassword);
  Transaction transaction(db_);
  const std::optional<Row> row = firstMatch(rowsNamed(name, true), oldPassword);
  if (!row) return false;
  Sql::exec(db_, QStringLiteral("UPDATE t_user SET 密码 = ? WHERE ") + rowIdentity(db_),
            {hash, row->id});
  AuditLog(db_).record(AuditLog::kPasswordChanged, name);
  transaction.commit();
  return true;
}

QList<AccountStore::Row> AccountStore::rowsNamed(const QString& name, bool forUpdate) const {
  QString sql = Database::isPostgres(db_)
                    ? QStringLiteral(
                          "SELECT ctid::text, 密码 FROM t_user WHERE 用户名 = ? "
                          "ORDER BY ctid")
                    : QStringLiteral(
                          "SELECT rowid, 密码 FROM t_user WHERE 用户名 = ? "
                          "ORDER BY rowid");
  if (forUpdate && Database::isPostgres(db_)) sql += QStringLiteral(" FOR UPDATE");
  QSqlQuery query = Sql::exec(db_, sql, {Sql::text(name)});
  QList<Row> rows;
  while (query.next()) rows.append({query.value(0), query.value(1)});
  return rows;
}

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
  if (!hashChecked) PasswordHash::verify(PasswordHash::decoyHash(), password);
  return std::nullopt;
}

bool AccountStore::accepts(const QString& name, const QString& password) const {
  const std::optional<Row> row = firstMatch(rowsNamed(name, false), password);
  if (!row) return false;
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
  if (!isLegacyMatch(Sql::scalar(db_, read, {row.id}), password)) return;
  Sql::exec(db_, QStringLiteral("UPDATE t_user SET 密码 = ? WHERE ") + rowIdentity(db_),
            {hash, row.id});
  transaction.commit();
}

void AccountStore::insert(const QString& name, const QString& hash, const QDate& registered) const {
  Sql::exec(db_,
            QStringLiteral("INSERT INTO t_user (用户名, 密码, 注册时间, 角色) VALUES (?, ?, ?, ?)"),
            {Sql::text(name), hash, registered, AccountRoles::kAdministrator});
}
