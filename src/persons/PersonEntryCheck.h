#pragma once

#include <QString>
#include <optional>

#include "persons/PersonRecord.h"

// What a new person needs before it is stored: a name, a document type and a document number,
// checked in that order. Only the empty text fails; blanks count as filled in.
namespace PersonEntryCheck {

// The message of the first check that fails, or nothing when the person may be stored.
std::optional<QString> firstFailure(const PersonRecord& person);

}  // namespace PersonEntryCheck
