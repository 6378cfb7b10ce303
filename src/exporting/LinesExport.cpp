/*
 * Turns lines of text into a table for TableExport::write. The first line supplies the headings,
 * with width 0, and every later line supplies one row; run hands the writing to ListExport under
 * the sheet name 统计.
 */
#include "exporting/LinesExport.h"

#include "exporting/ListExport.h"

namespace LinesExport {

std::optional<qint64> write(const QString& path, const QString& sheetName,
                            const QList<QStringList>& lines,
                            const TableExport::Progress& progress) {
  TableExport::Table table{sheetName, {}};
  if (!lines.isEmpty())
    for (const QString& heading : lines.first()) table.columns.append({heading, 0});
  // Index 0 is the heading, so rows start at 1; with no lines, or with only a heading, the source
  // yields nothing.
  qsizetype next = 1;
  const TableExport::RowSource rows = [&](QVector<TableCell>& cells) {
    if (next >= lines.size()) return false;
    cells.clear();
    for (const QString& text : lines.at(next)) {
      // Only a number's own spelling is a number: "007" or "+5" stay the texts they are.
      bool whole = false;
      const qlonglong number = text.toLongLong(&whole);
      // toLongLong reads "007" as 7, but 7 spells back as "7", which differs from the text, so the
      // cell stays text.
      cells.append(whole && QString::number(number) == text
                       ? TableCell::ofNumber(static_cast<double>(number))
                       : TableCell::ofText(text));
    }
    ++next;
    return true;
  };
  return TableExport::write(path, table, rows, progress);
}

void run(QWidget* parent, const QString& title, const QList<QStringList>& lines) {
  // The heading line is not a row, so the expected count is lines.size() - 1.
  ListExport::run(parent, title, lines.size() - 1, title,
                  [&](const QString& path, const TableExport::Progress& progress) {
                    return write(path, QStringLiteral("统计"), lines, progress);
                  });
}

}  // namespace LinesExport
