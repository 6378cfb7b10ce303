#pragma once

#include <QString>
#include <QVector>

#include "exporting/TableCell.h"

// The columns of an exported table: its heading, and a width in characters (0 for the
// writer's default).
struct TableColumn {
  QString heading;
  int width = 0;
};

// Writes one table, row by row, in one file format.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // The heading row comes first, then the rows; a row may be shorter than the header.
  virtual void writeRow(const QVector<TableCell>& cells) = 0;
  // Completes the file. Throws std::runtime_error with the clerk's line when it cannot.
  virtual void finish() = 0;
  // False once a write failed; the file is then not worth finishing.
  virtual bool ok() const = 0;
};
