#pragma once

#include <QSqlDatabase>

struct sqlite3;

// SQLite's own connection behind a Qt connection, for the few places that step statements
// themselves because Qt's per-value conversions cost more than the work.
namespace SqliteHandle {

// The connection's handle; null for another engine or a closed connection.
sqlite3* of(const QSqlDatabase& db);
// Throws the connection's last error as a DatabaseError.
[[noreturn]] void fail(sqlite3* handle);

}  // namespace SqliteHandle
