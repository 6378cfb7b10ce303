#pragma once

#include <QByteArray>
#include <functional>

#include "import/SheetCell.h"

// A .csv file read as one sheet: every field a text cell, an empty field no cell. The text is
// UTF-8 (with or without a byte order mark) when it is valid UTF-8, else GB18030, as Chinese
// Excel saves it; fields are separated by commas or tabs, whichever the first line holds more
// of outside quotes; a quoted field may hold separators, doubled quotes and line breaks.
namespace CsvSheet {

// Calls row with each row holding a value, in file order; a row is one record, however many
// lines its quoted fields span.
SheetStreamEnd stream(const QByteArray& file, const std::function<void(SheetRow&&)>& row);

}  // namespace CsvSheet
