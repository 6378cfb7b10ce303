#pragma once

#include <QString>
#include <QVector>

#include "exporting/TableWriter.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// An Excel 2007 workbook of one sheet, written by libxlsxwriter in constant-memory mode: each
// row goes to disk as it is written, so a million rows cost the memory of one. Texts are text
// cells (an 18-digit identity number stays exact), dates are date cells in the short date
// form, numbers are numbers and empty cells are left out.
class XlsxTableWriter : public TableWriter {
 public:
  // Writes the workbook to `path`; libxlsxwriter's own temporary files go to `tmpDir`.
  XlsxTableWriter(const QString& path, const QString& sheetName,
                  const QVector<TableColumn>& columns, const QString& tmpDir);
  ~XlsxTableWriter() override;
  XlsxTableWriter(const XlsxTableWriter&) = delete;
  XlsxTableWriter& operator=(const XlsxTableWriter&) = delete;

  void writeRow(const QVector<TableCell>& cells) override;
  void finish() override;
  bool ok() const override { return true; }

  // Rows a sheet holds, the heading row included.
  static constexpr qint64 kMaxRows = 1048576;

 private:
  void write(int column, const TableCell& cell);

  QByteArray tmpDir_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* dateFormat_ = nullptr;
  lxw_format* textFormat_ = nullptr;
  qint64 row_ = 0;
};
