#pragma once

#include <QString>

// Writes the import workbook of `rows` persons as .xlsx (sheet T_PERSON, header, 编号 as a
// number, dates as date cells, everything else text) with libxlsxwriter in constant-memory
// mode, the rows those of the .xls bench workbook. Returns false when it could not be written.
bool writeXlsxBenchWorkbook(const QString& path, int rows);
