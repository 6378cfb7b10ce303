#pragma once

#include "data/DatabaseLocation.h"

// Opens the shared connection at start-up, before the first window. A register file that does
// not exist yet is created only when the user agrees; every failure is told in words.
namespace StartupDatabase {

enum class Outcome {
  Opened,
  Declined,  // the user chose not to create a new register
  Failed,    // told to the user already
};

Outcome open(const DatabaseLocation& location);

}  // namespace StartupDatabase
