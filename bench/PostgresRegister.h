#pragma once

#include <QString>
#include <QTextStream>
#include <optional>

#include "data/DatabaseLocation.h"

// The benchmark's registers on a PostgreSQL server (VELMORA_BENCH_POSTGRES, as `make
// bench-postgres` sets it for a throwaway cluster): each generated SQLite register copied into a
// database of its own by COPY through psql, once per cluster.
class PostgresRegister {
 public:
  // The server to measure on; none when the benchmark runs on SQLite files.
  static std::optional<DatabaseLocation> server();

  // An empty database of this name on the server, made anew.
  static DatabaseLocation fresh(const DatabaseLocation& server, const QString& name);

  PostgresRegister(DatabaseLocation server, int persons);

  DatabaseLocation location() const;
  // Copies the register file in when the server does not hold it yet.
  void ensure(const QString& sqlitePath, QTextStream& log) const;
  // Milliseconds of `statement` in psql (median of three runs in one session).
  double psqlMs(const QString& statement) const;

 private:
  QString databaseName() const;
  QStringList psqlArguments(const QString& databaseName) const;

  DatabaseLocation server_;
  int persons_;
};
