#include "data/LostConnections.h"

#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Transaction.h"

namespace LostConnections {
namespace {

// Keyed by driver: every copy of a connection shares it, and reopening keeps it.
QSet<const QSqlDriver*>& lost() {
  static QSet<const QSqlDriver*> value;
  return value;
}

QMutex& lock() {
  static QMutex value;
  return value;
}

}  // namespace

void noteFailure(const QSqlDriver* driver, const DatabaseError& error) {
  if (!driver || error.kind() != DatabaseError::Kind::ConnectionLost) return;
  const QMutexLocker locker(&lock());
  lost().insert(driver);
}

void forget(const QSqlDatabase& db) {
  if (!db.isValid()) return;
  const QMutexLocker locker(&lock());
  lost().remove(db.driver());
}

bool isLost(const QSqlDatabase& db) {
  if (!db.isValid()) return false;
  const QMutexLocker locker(&lock());
  return lost().contains(db.driver());
}

void reviveIfLost(QSqlDatabase db) {
  // The PostgreSQL driver closes a connection by itself when it finds the session gone while
  // cleaning up after a statement, without reporting an error: a connection of ours that is
  // no longer open was lost too.
  const bool closedByDriver = db.isValid() && !db.isOpen() && Database::isPostgres(db);
  if ((!closedByDriver && !isLost(db)) || Transaction::isOpenOn(db)) return;
  db.close();
  if (!db.open()) {
    const DatabaseError error = DatabaseError::fromSql(db.lastError());
    db.close();
    throw DatabaseError(error.code(), QStringLiteral("无法连接数据库: %1").arg(error.message()),
                        DatabaseError::Kind::ConnectionLost);
  }
  forget(db);
  Database::applySessionSettings(db);
}

}  // namespace LostConnections
