#pragma once

#include <QString>

#include "data/DatabaseLocation.h"

// The log lines of copies made of the register: written into the register itself, through a
// connection of its own (a copy may be made on a thread of its own, or by a command that has
// no other connection). Failures throw std::runtime_error with one line for the clerk.
namespace BackupLog {

// A finished copy of `location` at `file`, by `account` (the program's own account when empty).
void backedUp(const DatabaseLocation& location, const QString& file, const QString& account,
              const QString& details = {});

}  // namespace BackupLog
