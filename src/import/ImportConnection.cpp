/*
 * Opens the named connection to the main database, refusing a missing one; the destructor drops
 * the handle, then closes it.
 */
#include "import/ImportConnection.h"

#include "data/Database.h"

ImportConnection::ImportConnection(const QString& name)
    : name_(name), db_(Database::open(Database::mainLocation(), name, Database::Missing::Refuse)) {}

ImportConnection::~ImportConnection() {
  db_ = QSqlDatabase();
  Database::close(name_);
}
