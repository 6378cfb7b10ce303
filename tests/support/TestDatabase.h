#pragma once

#include <QSqlDatabase>
#include <QTemporaryDir>

#include "data/DatabaseLocation.h"

// A fresh main database for one test: a SQLite file in a temporary folder, or, when
// VELMORA_TEST_POSTGRES names a server (postgresql://user@host:port/db), a database of this
// test process on it with the tables dropped and created anew.
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  static bool usingPostgres();
  QSqlDatabase db() const;
  const DatabaseLocation& location() const { return location_; }
  // Another connection to the same database, as a second desk would have.
  QSqlDatabase openSecond(const QString& connectionName) const;
  // Counts rows of a table (or any "from ..." clause) on the main connection.
  int count(const QString& fromClause) const;
  // Runs of keys whose kept days of registration (t_person_block) leave out a day of one of
  // their persons: 0 when the days are kept as they must be.
  int runsMissingDays() const;

 private:
  QTemporaryDir dir_;
  DatabaseLocation location_;
  QStringList extraConnections_;
};
