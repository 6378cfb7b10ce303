#include "users/AccountStore.h"

#include "data/Database.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "users/PasswordHash.h"

namespace {

bool isLegacyMatch(const QVariant& stored, const QString& password) {
  return !stored.isNull() && stored.toString() == password;
}

}  // namespace

int AccountStore::count() const {
  return Sql::scalar(db_, QStringLiteral("SELECT COUNT(*) FROM t_user")).toInt();
}

void AccountStore::add(const QString& name, const QString& password,
                       const QDate& registered) const {
  const QString hash = PasswordHash::hash(password);
  Transaction transaction(db_);
  insert(name, hash, registered);
  transaction.commit();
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
      transaction.commit();
      return Login::Accepted;
    }
  }
  return accepts(name, password) ? Login::Accepted : Login::Refused;
}

bool AccountStore::changePassword(const QString& name, const QString& oldPassword,
                                  const QString& newPassword) const {
  const QString hash = PasswordHash::hash(newPassword);
  Transaction transaction(db_);
  for (const Row& row : rowsNamed(name, true)) {
    if (!matches(row, oldPassword)) continue;
    const QString sql = Database::isPostgres(db_)
                            ? QStringLiteral("UPDATE t_user SET 密码 = ? WHERE ctid = ?::tid")
                            : QStringLiteral("UPDATE t_user SET 密码 = ? WHERE rowid = ?");
    Sql::exec(db_, sql, {hash, row.id});
    transaction.commit();
    return true;
  }
  return false;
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

bool AccountStore::matches(const Row& row, const QString& password) const {
  const QString stored = row.stored.toString();
  if (PasswordHash::isHash(stored)) return PasswordHash::verify(stored, password);
  return isLegacyMatch(row.stored, password);
}

bool AccountStore::accepts(const QString& name, const QString& password) const {
  for (const Row& row : rowsNamed(name, false)) {
    if (!matches(row, password)) continue;
    if (!PasswordHash::isHash(row.stored.toString())) storeHashOfLegacy(row, password);
    return true;
  }
  return false;
}

void AccountStore::storeHashOfLegacy(const Row& row, const QString& password) const {
  const QString hash = PasswordHash::hash(password);
  // The row is addressed by its identity and its old value, so a row changed meanwhile
  // (or one that took over a freed ctid) is left alone.
  const QString sql =
      Database::isPostgres(db_)
          ? QStringLiteral("UPDATE t_user SET 密码 = ? WHERE ctid = ?::tid AND 密码 = ?")
          : QStringLiteral("UPDATE t_user SET 密码 = ? WHERE rowid = ? AND 密码 = ?");
  Transaction transaction(db_);
  Sql::exec(db_, sql, {hash, row.id, row.stored});
  transaction.commit();
}

void AccountStore::insert(const QString& name, const QString& hash, const QDate& registered) const {
  Sql::exec(db_, QStringLiteral("INSERT INTO t_user (用户名, 密码, 注册时间) VALUES (?, ?, ?)"),
            {Sql::text(name), hash, registered});
}
