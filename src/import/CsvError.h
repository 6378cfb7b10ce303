#pragma once

#include "import/WorkbookError.h"

// Why a .csv file cannot be read as a sheet, and where: a line of the file or a row of the sheet
// (a record whose quoted fields hold line breaks spans several lines), both from 1. Whoever
// catches only WorkbookError sees a damaged file.
class CsvError : public WorkbookError {
 public:
  enum class Problem {
    UnclosedQuote,   // a quoted field without its closing quote: the line where it began
    Undecodable,     // no encoding reads it whole: the line of the first bad byte
    TooManyColumns,  // more fields in a record than a worksheet has columns: the row
    FieldTooLong,    // a field certainly longer than a cell holds: the row
  };

  static constexpr int kMaxColumns = 16384;    // a worksheet's columns, A to XFD
  static constexpr int kMaxCellChars = 32767;  // what a cell holds
  static constexpr int kMaxBytesPerChar = 4;   // UTF-8 and GB18030 alike

  CsvError(Problem problem, int where)
      : WorkbookError(Reason::Damaged, "csv file not readable"), problem_(problem), where_(where) {}
  Problem problem() const { return problem_; }
  // The line or the row, as the problem says.
  int where() const { return where_; }

 private:
  Problem problem_;
  int where_;
};
