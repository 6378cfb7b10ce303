#pragma once

#include <QByteArray>

// The workbook stream of an Excel 5.0/95 file (BIFF5/BIFF7) rewritten as the Excel 97-2003
// records BiffWorkbook reads: the records that hold 8-bit texts (sheet names, LABEL, RSTRING,
// STRING, FORMAT) get them decoded as UTF-16 with the workbook's CODEPAGE (without one, the
// fonts' character set; else 1252), a byte the code page lacks as U+FFFD; DIMENSIONS gets its
// wider layout and the sheet offsets follow; cell records and the rest, alike in both, stay as
// they are. Throws WorkbookError.
class Biff5Stream {
 public:
  static QByteArray toBiff8(const QByteArray& stream);
};
