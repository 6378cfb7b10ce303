#pragma once

#include <QByteArray>

#include "exporting/TableWriter.h"

class QIODevice;

// Comma-separated values as Excel opens them by a double click: UTF-8 with a byte order mark,
// CRLF line ends, and a field quoted (its quotes doubled) when it holds a comma, a tab, a quote
// or a line break, or begins or ends with a space. A text a spreadsheet would compute (one that
// begins with =, +, -, @, a tab or a carriage return) goes out after an apostrophe, as does one
// that begins with an apostrophe (see CsvFormulaGuard). Dates in the system's short date form.
class CsvTableWriter : public TableWriter {
 public:
  explicit CsvTableWriter(QIODevice* device);

  void writeRow(const QVector<TableCell>& cells) override;
  void finish() override;
  bool ok() const override { return ok_; }

  // One field as written, quoted where it must be.
  static QByteArray field(const TableCell& cell);

 private:
  void flush();

  QIODevice* device_;
  QByteArray buffer_;
  bool ok_ = true;
};
