#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <optional>

#include "data/KeysetTableModel.h"
#include "exporting/TableExport.h"

// The rows of a grid written with the columns the grid shows, in its order and with its
// headings: what the clerk saw is what the file holds. Dates become date cells, truth values
// 是/否, the key a number; the rows are read through one forward-only cursor in key order.
namespace ShownColumnsExport {

struct Source {
  QString table;
  QString keyColumn;
  QVector<KeysetTableModel::Column> columns;
  QString where;  // with "?" placeholders for `values`; empty for every row
  QVariantList values;
};

// The number of rows the source selects.
qint64 count(const QSqlDatabase& db, const Source& source);

// The number written, or nothing when progress stopped it. Throws DatabaseError or
// std::runtime_error (the clerk's line).
std::optional<qint64> write(const QSqlDatabase& db, const QString& path, const QString& sheetName,
                            const Source& source, const TableExport::Progress& progress = {});

}  // namespace ShownColumnsExport
