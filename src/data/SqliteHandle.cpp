/*
 * Finds the sqlite3 connection behind an open Qt SQLite connection and raises its last error as a
 * DatabaseError whose kind comes from the extended code.
 */
#include "data/SqliteHandle.h"

#include <sqlite3.h>
#include <QSqlDriver>
#include <QVariant>

#include "data/Database.h"
#include "data/DatabaseError.h"

namespace SqliteHandle {

sqlite3* of(const QSqlDatabase& db) {
  if (Database::isPostgres(db) || !db.isOpen()) return nullptr;
  const QVariant handle = db.driver()->handle();
  // Only a QVariant typed sqlite3* is read; any other driver handle gives null.
  if (qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(handle.data());
}

void fail(sqlite3* handle) {
  const int code = sqlite3_extended_errcode(handle);
  // The low byte is the primary code, so every busy or locked variant matches below.
  const int primary = code & 0xff;
  DatabaseError::Kind kind = DatabaseError::Kind::Other;
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
    kind = DatabaseError::Kind::UniqueViolation;
  else if (primary == SQLITE_NOTADB)
    kind = DatabaseError::Kind::NotADatabase;
  else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw DatabaseError::fromEngine(QString::number(code),
                                    QString::fromUtf8(sqlite3_errmsg(handle)));
  throw DatabaseError(QString::number(code), QString::fromUtf8(sqlite3_errmsg(handle)), kind);
}

}  // namespace SqliteHandle
