#pragma once

#include <QString>
#include <optional>

#include "persons/PersonRecord.h"

// What a person needs before the entry or edit window stores it: a name, a document type and
// a document number, checked in that order (only the empty text fails; blanks count as filled
// in), and no text longer than a workbook cell holds, so every person can be exported again.
namespace PersonEntryCheck {

// The most characters one text of a person may hold (a spreadsheet cell's limit).
constexpr qsizetype kLongestText = 32767;

// The message of the first check that fails, or nothing when the person may be stored.
std::optional<QString> firstFailure(const PersonRecord& person);

}  // namespace PersonEntryCheck
