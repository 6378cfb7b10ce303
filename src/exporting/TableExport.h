#pragma once

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

#include "exporting/TableCell.h"
#include "exporting/TableWriter.h"

// Writes a table (a heading row, then rows of typed values) to an .xlsx or a .csv file, the
// format chosen by the file's extension. The file is written whole or not at all: it takes the
// target's place only when complete, so a failure or a stop leaves the earlier file as it was.
namespace TableExport {

enum class Format { Xlsx, Csv };

struct Table {
  QString sheetName;  // the .xlsx sheet
  QVector<TableColumn> columns;
};

// The next row into `cells`; false after the last row.
using RowSource = std::function<bool(QVector<TableCell>& cells)>;
// Called now and then with the number of rows written so far; false stops the export.
using Progress = std::function<bool(qint64 rows)>;

// The format a file name asks for, by its extension (either case); none for any other name.
std::optional<Format> formatOf(const QString& path);

// The number of rows written (the heading not counted), or nothing when progress stopped the
// export. Throws std::runtime_error with the clerk's line when the file cannot be written
// (DatabaseError comes through from the row source).
std::optional<qint64> write(const QString& path, const Table& table, const RowSource& rows,
                            const Progress& progress = {});

}  // namespace TableExport
