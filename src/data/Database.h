#pragma once

#include <QSqlDatabase>
#include <QString>

#include "data/DatabaseLocation.h"

// Opening connections. Every open connection has the engine's settings applied and its
// schema checked; failures are DatabaseError with a message fit for the clerk.
namespace Database {

enum class Missing {
  Refuse,  // a missing file or an empty database is an error
  Create,  // create the file and the five tables (the default database, `init`)
};

enum class Access {
  ReadWrite,
  // Reads only and changes no byte of the database (`check`, `report`): a file that is not
  // ours, or lies in a folder this user cannot write to, is left exactly as it was.
  ReadOnly,
};

// Opens a connection under `connectionName` (replacing one of that name). A read-only
// connection never creates anything, whatever `missing` says.
QSqlDatabase open(const DatabaseLocation& location, const QString& connectionName,
                  Missing missing = Missing::Refuse, Access access = Access::ReadWrite);
void close(const QString& connectionName);

bool isPostgres(const QSqlDatabase& db);
bool isReadOnly(const QSqlDatabase& db);
// The engine's per-connection settings; run again whenever a connection is reopened.
void applySessionSettings(const QSqlDatabase& db);

// The process's shared connection; the default location is created when missing, others
// only when `missing` says so.
void openMain(const DatabaseLocation& location);
void openMain(const DatabaseLocation& location, Missing missing);
void closeMain();
bool isMainOpen();
const DatabaseLocation& mainLocation();
inline const QString kMainConnection = QStringLiteral("velmora-main");

}  // namespace Database

// The shared connection, opened at start-up before the first window.
QSqlDatabase MainDatabase();
