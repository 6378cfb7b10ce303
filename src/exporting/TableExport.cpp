#include "exporting/TableExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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
  while (writer.ok() && rows(cells)) {
    writing(path, [&] { writer.writeRow(cells); });
    ++count;
    if (progress && count % kProgressEvery == 0 && !progress(count)) return std::nullopt;
  }
  if (writer.ok()) writing(path, [&] { writer.finish(); });
  if (progress && !progress(count)) return std::nullopt;
  return count;
}

// Copies the finished workbook into the output file; false when a write failed.
bool copyInto(const QString& from, QIODevice* to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("无法读取临时文件%1：%2")
                                 .arg(QDir::toNativeSeparators(from), source.errorString())
                                 .toStdString());
  constexpr qint64 kChunk = 1 << 20;
  while (!source.atEnd()) {
    const QByteArray chunk = source.read(kChunk);
    if (chunk.isEmpty()) return false;
    // A nearly full disk takes part of a write without an error; writing the rest brings the
    // error out, and the output file then refuses to be committed.
    for (qsizetype done = 0; done < chunk.size();) {
      const qint64 written = to->write(chunk.constData() + done, chunk.size() - done);
      if (written <= 0) return false;
      done += written;
    }
  }
  return true;
}

}  // namespace

std::optional<Format> formatOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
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
    // libxlsxwriter writes to a file of its own naming; the finished workbook is then copied
    // into the output file, which puts it in place whole.
    QTemporaryDir scratch;
    if (!scratch.isValid())
      throw std::runtime_error(
          OutputFile::failure(path, QStringLiteral("无法创建临时文件夹")).toStdString());
    const QString workbook = scratch.filePath(QStringLiteral("export.xlsx"));
    std::unique_ptr<XlsxTableWriter> writer;
    writing(path, [&] {
      writer = std::make_unique<XlsxTableWriter>(workbook, table.sheetName, table.columns,
                                                 scratch.path());
    });
    count = writeRows(*writer, path, table, rows, progress);
    writer.reset();
    if (count && !copyInto(workbook, file.device())) file.fail();
  }
  if (!count) return std::nullopt;  // the output file is dropped, the target left as it was
  file.commit();
  return count;
}

}  // namespace TableExport
