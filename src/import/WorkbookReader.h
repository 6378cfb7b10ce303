#pragma once

#include <QByteArray>

#include "import/BiffWorkbook.h"

// Opens the bytes of an .xls file: the compound document, then its workbook stream.
// Throws WorkbookError.
namespace WorkbookReader {

BiffWorkbook read(const QByteArray& file);

}  // namespace WorkbookReader
