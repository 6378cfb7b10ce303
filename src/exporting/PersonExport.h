#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <optional>

#include "exporting/TableExport.h"

// Persons of t_person written as a workbook the import reads back: the sheet T_PERSON, a
// heading row, then one person a row with the twenty columns in the table's order (编号 to
// 备注; 是否办理 as 是/否, which the import does not read). The rows are read through one
// forward-only cursor in 编号 order and written as they come, never held together.
namespace PersonExport {

const TableExport::Table& table();

// The number of persons matching `where` (an SQL condition with "?" placeholders for
// `values`; empty for every person).
qint64 count(const QSqlDatabase& db, const QString& where = {}, const QVariantList& values = {});

// Writes the matching persons to `path` (.xlsx or .csv): the number written, or nothing when
// progress stopped it. Throws DatabaseError or std::runtime_error (the clerk's line).
std::optional<qint64> write(const QSqlDatabase& db, const QString& path, const QString& where = {},
                            const QVariantList& values = {},
                            const TableExport::Progress& progress = {});

}  // namespace PersonExport
