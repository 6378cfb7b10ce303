#pragma once

#include <QString>

#include "data/DatabaseLocation.h"

// Puts a SQLite backup in the place of a register. The backup is checked as `check` checks a
// database before anything is touched, and a register that holds persons is kept unless the
// caller says to replace it. The register's log lines written after the backup are kept, and
// the restore is logged (RestoredLog). Failures throw std::runtime_error with one line for the
// clerk.
class DatabaseRestore {
 public:
  enum class Replace { IfEmpty, Always };

  static void run(const QString& backup, const DatabaseLocation& target, Replace replace);
};
