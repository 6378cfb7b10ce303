#pragma once

#include <QString>

#include "data/DatabaseLocation.h"

// A PostgreSQL register written out by the server's own pg_dump: a custom-format archive for
// pg_restore, or plain SQL when the target ends in .sql. The password is never on the command
// line: pg_dump reads ~/.pgpass or PGPASSWORD itself. Failures throw std::runtime_error with one
// line for the clerk.
class PostgresDump {
 public:
  static void toFile(const DatabaseLocation& location, const QString& target);
};
