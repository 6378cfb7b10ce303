/*
 * Exports what a grid shows. The Source names the table, its key column, the displayed columns
 * with their expressions and display kinds, and an optional condition with its values. write
 * builds one select from the columns' expressions, ordered by the key, and turns each cursor row
 * into cells by each column's display. The column whose expression equals the key column is
 * treated as the key. count uses the same from/where, so both see the same rows.
 */
#include "exporting/ShownColumnsExport.h"

#include <QStringList>
#include <algorithm>

#include "data/RowCursor.h"
#include "data/SqlQuery.h"

namespace ShownColumnsExport {
namespace {

using Display = KeysetTableModel::Display;

QString fromWhere(const Source& source) {
  return QStringLiteral(" from ") + source.table +
         (source.where.isEmpty() ? QString() : QStringLiteral(" where ") + source.where);
}

// Whole numbers of up to 15 digits keep every digit in a workbook's number cell.
constexpr qint64 kExactKeyLimit = 1'000'000'000'000'000;

// Null is always an empty cell; key values inside ±(10^15 − 1) become number cells, and larger
// ones become text, so no digit is lost.
TableCell cellOf(const RowCursor& row, int column, Display display, bool key) {
  if (row.isNull(column)) return TableCell::empty();
  if (key) {
    const qint64 value = row.integer(column);
    if (value > -kExactKeyLimit && value < kExactKeyLimit)
      return TableCell::ofNumber(static_cast<double>(value));
    return TableCell::ofText(QString::number(value));
  }
  switch (display) {
    case Display::Date:
      return TableCell::ofDate(row.date(column));
    case Display::Flag:
    // Flag and YesNo both print 是 or 否 from the value's truth.
    case Display::YesNo:
      return TableCell::ofText(row.truth(column) ? QStringLiteral("是") : QStringLiteral("否"));
    case Display::Text:
      break;
  }
  return TableCell::ofUtf8(row.text(column));
}

int widthOf(const KeysetTableModel::Column& column) {
  if (column.display == Display::Date) return 11;
  // Example: a 2-character heading gives max(10, 8) = 10, and a 6-character one gives 16.
  return std::max<int>(10, column.heading.size() * 2 + 4);
}

}  // namespace

qint64 count(const QSqlDatabase& db, const Source& source) {
  return Sql::scalar(db, QStringLiteral("select count(*)") + fromWhere(source), source.values)
      .toLongLong();
}

std::optional<qint64> write(const QSqlDatabase& db, const QString& path, const QString& sheetName,
                            const Source& source, const TableExport::Progress& progress) {
  TableExport::Table table{sheetName, {}};
  QStringList expressions;
  QVector<bool> keys;
  for (const KeysetTableModel::Column& column : source.columns) {
    table.columns << TableColumn{column.heading, widthOf(column)};
    expressions << column.expression;
    // Matched on the exact expression text, so a key written differently in the column list is
    // treated as an ordinary column.
    keys << (column.expression == source.keyColumn);
  }
  // A statement the engine refuses fails before any file is made.
  RowCursor cursor(db,
                   QStringLiteral("select ") + expressions.join(QStringLiteral(", ")) +
                       fromWhere(source) + QStringLiteral(" order by ") + source.keyColumn,
                   source.values);
  // Cursor columns follow the positions of source.columns one to one, which the row source below
  // relies on.
  const int columns = static_cast<int>(source.columns.size());
  const auto rows = [&](QVector<TableCell>& cells) {
    if (!cursor.next()) return false;
    cells.resize(columns);
    for (int position = 0; position < columns; ++position)
      cells[position] =
          cellOf(cursor, position, source.columns.at(position).display, keys.at(position));
    return true;
  };
  return TableExport::write(path, table, rows, progress);
}

}  // namespace ShownColumnsExport
