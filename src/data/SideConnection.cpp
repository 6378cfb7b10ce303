/*
 * Names each connection uniquely from a process-wide counter, then opens it.
 */
#include "data/SideConnection.h"

#include <atomic>

#include "data/Database.h"

namespace {

std::atomic<int> opened{0};

}  // namespace

SideConnection::SideConnection()
    : name_(QStringLiteral("velmora-side-%1").arg(++opened)),
      db_(Database::open(Database::mainLocation(), name_, Database::Missing::Refuse)) {}

SideConnection::~SideConnection() {
  // Drops this object's handle to the connection before closing it by name.
  db_ = QSqlDatabase();
  Database::close(name_);
}
