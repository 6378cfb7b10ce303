#pragma once

#include <QByteArray>
#include <QVector>
#include <memory>

#include "exporting/TableWriter.h"

class QIODevice;
class ZipOutput;

// An Excel 2007 workbook of one sheet, written row by row straight into a device: a million
// rows cost the memory of one. Texts are text cells (an 18-digit identity number stays exact),
// dates are date cells in the short date form, numbers are numbers and empty cells are left
// out. The sheet is deflated at the fastest level: a large register is written nearly twice as
// fast, for a file a quarter larger (the figures are in bench/README.md).
class XlsxTableWriter : public TableWriter {
 public:
  // `device` must be open for writing and seekable.
  XlsxTableWriter(QIODevice* device, const QString& sheetName, const QVector<TableColumn>& columns);
  ~XlsxTableWriter() override;
  XlsxTableWriter(const XlsxTableWriter&) = delete;
  XlsxTableWriter& operator=(const XlsxTableWriter&) = delete;

  void writeRow(const QVector<TableCell>& cells) override;
  void finish() override;
  bool ok() const override;

  // Rows a sheet holds, the heading row included.
  static constexpr qint64 kMaxRows = 1048576;
  // Columns a sheet holds.
  static constexpr qsizetype kMaxColumns = 16384;
  // Characters a cell holds.
  static constexpr qsizetype kMaxText = 32767;

 private:
  void writeCell(int column, const TableCell& cell);
  void writeText(int column, const QByteArray& text, int style);
  void startCell(int column, int style, const char* type);
  void flush();

  std::unique_ptr<ZipOutput> zip_;
  QByteArray buffer_;
  QByteArray rowNumber_;
  QVector<QByteArray> columnNames_;
  qint64 row_ = 0;
};
