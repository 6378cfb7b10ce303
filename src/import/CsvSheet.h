#pragma once

#include <QByteArray>
#include <functional>

#include "import/SheetCell.h"

// A .csv file read as one sheet: every field a text cell, an empty field no cell. The text is
// UTF-16 after its byte order mark (Excel's "Unicode 文本"), UTF-8 (with or without a byte order
// mark) when it is valid UTF-8, else GB18030, as Chinese Excel saves it; a file that is neither
// (or UTF-8 but for a few bytes) is refused, never guessed at. Fields are separated by commas
// or tabs, whichever the first line holds more of outside quotes; a quoted field may hold
// separators, doubled quotes and line breaks, and must end with its quote. Records and fields
// are bounded by what a worksheet holds. A field that begins with an apostrophe followed by =, +,
// -, @, a tab, a carriage return or another apostrophe loses that first apostrophe, which an
// export puts there to keep spreadsheets from computing the text (see CsvFormulaGuard).
// Throws CsvError.
namespace CsvSheet {

// Calls row with each row holding a value, in file order; a row is one record, however many
// lines its quoted fields span.
SheetStreamEnd stream(const QByteArray& file, const std::function<void(SheetRow&&)>& row);

}  // namespace CsvSheet
