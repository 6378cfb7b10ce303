/*
 * Writes a table to a .csv or .xlsx file chosen by the path's suffix. It opens an OutputFile
 * first, then a writer for the format, writes the heading row and every row the RowSource yields,
 * and commits the file only when the run ends unstopped. Progress is asked every 500 rows and once
 * at the end, and a false from it returns nothing without committing. Writer failures thrown as
 * std::runtime_error are rethrown as the clerk's line about the path.
 */
#include "exporting/TableExport.h"

#include <QFileInfo>
#include <memory>
#include <stdexcept>

#include "data/OutputFile.h"
#include "exporting/CsvTableWriter.h"
#include "exporting/XlsxTableWriter.h"

namespace TableExport {
namespace {

constexpr qint64 kProgressEvery = 500;

QVector<TableCell> headingRow(const Table& table) {
  QVector<TableCell> cells;
  for (const TableColumn& column : table.columns) cells << TableCell::ofText(column.heading);
  return cells;
}

// Runs a writer's step; its failure becomes the clerk's line about the target file.
template <typename Step>
void writing(const QString& path, Step step) {
  try {
    step();
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(
        OutputFile::failure(path, QString::fromUtf8(error.what())).toStdString());
  }
}

// Writes every row; nothing when progress stopped it.
std::optional<qint64> writeRows(TableWriter& writer, const QString& path, const Table& table,
                                const RowSource& rows, const Progress& progress) {
  writing(path, [&] { writer.writeRow(headingRow(table)); });
  qint64 count = 0;
  QVector<TableCell> cells;
  // Once the writer has failed, the source is asked for no more rows; the file is then failed
  // instead of committed.
  while (writer.ok() && rows(cells)) {
    writing(path, [&] { writer.writeRow(cells); });
    ++count;
    // With 1,200 rows, progress is asked here at 500 and 1,000, and again with 1,200 after
    // finishing.
    if (progress && count % kProgressEvery == 0 && !progress(count)) return std::nullopt;
  }
  if (writer.ok()) writing(path, [&] { writer.finish(); });
  // This last call lets a cancel given during the final rows still drop the file.
  if (progress && !progress(count)) return std::nullopt;
  return count;
}

}  // namespace

std::optional<Format> formatOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  // Case is ignored, so REPORT.XLSX is a workbook.
  if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) return Format::Xlsx;
  if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) return Format::Csv;
  return std::nullopt;
}

std::optional<qint64> write(const QString& path, const Table& table, const RowSource& rows,
                            const Progress& progress) {
  const std::optional<Format> format = formatOf(path);
  if (!format)
    throw std::runtime_error(
        OutputFile::failure(path, QStringLiteral("只能导出为.xlsx或.csv文件")).toStdString());
  // Opened first: a target that cannot be written is known before any row is read.
  OutputFile file(path);
  std::optional<qint64> count;
  if (*format == Format::Csv) {
    CsvTableWriter writer(file.device());
    count = writeRows(writer, path, table, rows, progress);
    if (!writer.ok()) file.fail();
  } else {
    std::unique_ptr<XlsxTableWriter> writer;
    // Constructing the workbook writer can itself throw, so its failure gets the same clerk's line
    // as the other steps.
    writing(path, [&] {
      writer = std::make_unique<XlsxTableWriter>(file.device(), table.sheetName, table.columns);
    });
    count = writeRows(*writer, path, table, rows, progress);
    if (!writer->ok()) file.fail();
  }
  if (!count) return std::nullopt;  // the output file is dropped, the target left as it was
  file.commit();
  return count;
}

}  // namespace TableExport
