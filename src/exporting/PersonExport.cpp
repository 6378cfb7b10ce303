/*
 * Exports t_person through TableExport. It uses a fixed twenty-column table whose names come from
 * the first table Schema lists, and each column position has a shape that picks the cell's type
 * and width. A forward-only cursor feeds a row source that converts each row into cells only when
 * TableExport asks for it. count and write build the same from/where text, so for one condition
 * and its values they see the same persons.
 */
#include "exporting/PersonExport.h"

#include "data/RowCursor.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"

namespace PersonExport {
namespace {

enum class Shape { Key, Text, Date, Flag };

// Positions 0 to 19 index both the names list and the cursor's select list, which is built from
// the same names in the same order.
constexpr int kColumns = 20;

Shape shapeOf(int position) {
  switch (position) {
    case 0:
      return Shape::Key;
    case 4:
    case 7:
    case 15:
      return Shape::Date;
    case 18:
      return Shape::Flag;
    default:
      return Shape::Text;
  }
}

int widthOf(int position) {
  switch (shapeOf(position)) {
    case Shape::Key:
    case Shape::Flag:
      return 8;
    case Shape::Date:
      return 11;
    case Shape::Text:
      break;
  }
  if (position == 17) return 21;  // 18-digit identity numbers
  if (position == 5 || position == 11 || position == 19) return 24;
  return 12;
}

const QStringList& columnNames() {
  // Built once on first use; table() and write() read this same list, so headings and selected
  // columns line up.
  static const QStringList names = Schema::tables().first().columns;
  return names;
}

QString fromWhere(const QString& where) {
  return QStringLiteral(" from t_person") +
         (where.isEmpty() ? QString() : QStringLiteral(" where ") + where);
}

// Whole numbers of up to 15 digits keep every digit in a workbook's number cell.
constexpr qint64 kExactKeyLimit = 1'000'000'000'000'000;

// A Null value gives an empty cell whatever the shape.
TableCell cellOf(const RowCursor& row, int column, Shape shape) {
  if (row.isNull(column)) return TableCell::empty();
  switch (shape) {
    case Shape::Key: {
      const qint64 key = row.integer(column);
      // Keys inside ±(10^15 − 1) become numbers; 1000000000000000 and beyond goes out as the text
      // "1000000000000000", so no digit is rounded.
      if (key > -kExactKeyLimit && key < kExactKeyLimit)
        return TableCell::ofNumber(static_cast<double>(key));
      return TableCell::ofText(QString::number(key));
    }
    case Shape::Date:
      return TableCell::ofDate(row.date(column));
    case Shape::Flag:
      return TableCell::ofText(row.truth(column) ? QStringLiteral("是") : QStringLiteral("否"));
    case Shape::Text:
      break;
  }
  return TableCell::ofUtf8(row.text(column));
}

}  // namespace

const TableExport::Table& table() {
  // Built once; each column carries its Schema name and the width widthOf gives its position.
  static const TableExport::Table value = [] {
    TableExport::Table result{QStringLiteral("T_PERSON"), {}};
    for (int position = 0; position < kColumns; ++position)
      result.columns << TableColumn{columnNames().at(position), widthOf(position)};
    return result;
  }();
  return value;
}

qint64 count(const QSqlDatabase& db, const QString& where, const QVariantList& values) {
  return Sql::scalar(db, QStringLiteral("select count(*)") + fromWhere(where), values).toLongLong();
}

std::optional<qint64> write(const QSqlDatabase& db, const QString& path, const QString& where,
                            const QVariantList& values, const TableExport::Progress& progress) {
  // Shapes are worked out once per position rather than once per cell.
  static const QVector<Shape> shapes = [] {
    QVector<Shape> result;
    for (int position = 0; position < kColumns; ++position) result << shapeOf(position);
    return result;
  }();
  // A statement the engine refuses fails before any file is made.
  RowCursor cursor(db,
                   QStringLiteral("select ") + columnNames().join(QStringLiteral(", ")) +
                       fromWhere(where) + QStringLiteral(" order by 编号"),
                   values);
  // Called by TableExport once per row; false at the cursor's end stops the writing. The same
  // cells vector is reused and resized to twenty each time.
  const auto rows = [&](QVector<TableCell>& cells) {
    if (!cursor.next()) return false;
    cells.resize(kColumns);
    for (int position = 0; position < kColumns; ++position)
      cells[position] = cellOf(cursor, position, shapes.at(position));
    return true;
  };
  return TableExport::write(path, table(), rows, progress);
}

}  // namespace PersonExport
