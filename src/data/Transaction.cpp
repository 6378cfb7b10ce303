#include "data/Transaction.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/LostConnections.h"

namespace {

// A connection belongs to the thread that opened it, and so does its nesting depth.
QHash<QString, int>& depths() {
  thread_local QHash<QString, int> value;
  return value;
}

std::atomic<quint64>& commits() {
  static std::atomic<quint64> value{0};
  return value;
}

void execute(const QSqlDatabase& db, const QString& statement) {
  QSqlQuery query(db);
  if (!query.exec(statement)) {
    const DatabaseError error = DatabaseError::fromSql(query.lastError());
    LostConnections::noteFailure(db.driver(), error);
    throw error;
  }
}

}  // namespace

Transaction::Transaction(const QSqlDatabase& db) : db_(db) {
  LostConnections::reviveIfLost(db_);
  if (!db_.isOpen())
    throw DatabaseError(QStringLiteral("CLOSED"), QStringLiteral("数据库没有打开"),
                        DatabaseError::Kind::ConnectionLost);
  int& depth = depths()[db_.connectionName()];
  if (depth == 0) {
    // IMMEDIATE takes the write lock up front, so two desks on one SQLite file wait for
    // each other at the start instead of failing half-way.
    execute(db_, Database::isPostgres(db_) ? QStringLiteral("BEGIN")
                                           : QStringLiteral("BEGIN IMMEDIATE"));
  } else {
    savepoint_ = QStringLiteral("velmora_sp%1").arg(depth);
    execute(db_, QStringLiteral("SAVEPOINT ") + savepoint_);
  }
  ++depth;
}

Transaction::~Transaction() {
  if (finished_) return;
  try {
    finish(false);
  } catch (const DatabaseError&) {
    // A lost connection has rolled back by itself.
  }
}

bool Transaction::isOpenOn(const QSqlDatabase& db) {
  return depths().value(db.connectionName()) > 0;
}

quint64 Transaction::commitCount() {
  return commits().load();
}

void Transaction::commit() {
  finish(true);
}

void Transaction::rollback() {
  finish(false);
}

void Transaction::finish(bool keep) {
  if (finished_) return;
  finished_ = true;
  int& depth = depths()[db_.connectionName()];
  depth = depth > 0 ? depth - 1 : 0;
  if (!db_.isOpen()) {
    // The connection went away and took the transaction with it: nothing was kept.
    if (keep)
      throw DatabaseError(QStringLiteral("CLOSED"), QStringLiteral("数据库连接已断开，没有保存"),
                          DatabaseError::Kind::ConnectionLost);
    return;
  }
  if (savepoint_.isEmpty()) {
    if (!keep) {
      execute(db_, QStringLiteral("ROLLBACK"));
      return;
    }
    try {
      execute(db_, QStringLiteral("COMMIT"));
      ++commits();
    } catch (const DatabaseError&) {
      // A failed COMMIT may leave the transaction open (SQLite busy): end it.
      QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
      throw;
    }
  } else if (keep) {
    execute(db_, QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
  } else {
    execute(db_, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint_);
    execute(db_, QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
  }
}
