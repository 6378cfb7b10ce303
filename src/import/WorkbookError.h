#pragma once

#include <stdexcept>

// Why a file could not be read as an Excel 97-2003 workbook.
class WorkbookError : public std::runtime_error {
 public:
  enum class Reason {
    NotAWorkbook,  // no compound file, or no workbook stream in it
    OldFormat,     // an Excel 5/95 workbook (BIFF5/7)
    Encrypted,     // password protected
    Damaged,       // truncated or inconsistent
  };

  WorkbookError(Reason reason, const char* detail) : std::runtime_error(detail), reason_(reason) {}
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};
