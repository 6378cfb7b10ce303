#pragma once

#include <stdexcept>

// Why a file could not be read as an Excel 97-2003 workbook.
class WorkbookError : public std::runtime_error {
 public:
  enum class Reason {
    NotAWorkbook,     // no compound file, or no workbook stream in it
    OldFormat,        // an Excel 2.x-4.0 workbook (BIFF2-4), or of an unknown version
    UnknownCodePage,  // Excel 5.0/95 texts in a code page the system cannot decode
    Encrypted,        // password protected
    Damaged,          // truncated or inconsistent
    TooLarge,         // past a bound no real workbook comes near; what() says which, in UTF-8
  };

  WorkbookError(Reason reason, const char* detail) : std::runtime_error(detail), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};
