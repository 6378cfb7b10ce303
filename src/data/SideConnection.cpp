#include "data/SideConnection.h"

#include <QSqlError>
#include <atomic>

#include "data/Database.h"
#include "data/DatabaseError.h"

namespace {

std::atomic<int> opened{0};

}  // namespace

SideConnection::SideConnection(const QSqlDatabase& main)
    : name_(QStringLiteral("velmora-side-%1").arg(++opened)) {
  db_ = QSqlDatabase::cloneDatabase(main, name_);
  if (!db_.open()) {
    const DatabaseError error = DatabaseError::fromSql(db_.lastError());
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    throw error;
  }
  Database::applySessionSettings(db_);
}

SideConnection::~SideConnection() {
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}
