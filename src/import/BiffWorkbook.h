#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>

#include "import/DateTexts.h"
#include "import/SharedStrings.h"
#include "import/SheetCell.h"

// The workbook stream of an Excel 97-2003 file (BIFF8): its sheet list and shared strings,
// and the cells of any worksheet on demand. Throws WorkbookError on anything it cannot read.
class BiffWorkbook {
 public:
  // file: the bytes stream may point into (see CompoundFile::stream), kept alive with it.
  explicit BiffWorkbook(QByteArray stream, QByteArray file = {});

  QStringList sheetNames() const;
  // The index of the worksheet of that name (letter case ignored), or -1.
  int findSheet(const QString& name) const;
  Sheet readSheet(int index) const;
  // The same cells without keeping the sheet: row is called with each row holding a value as
  // soon as the stream has passed it, in the stream's order (see SheetStreamEnd), declaredRows
  // with the number of rows the sheet says it spans, when it says so.
  SheetStreamEnd streamSheet(int index, const std::function<void(SheetRow&&)>& row,
                             const std::function<void(int)>& declaredRows = {}) const;

 private:
  struct SheetEntry {
    QString name;
    quint32 offset = 0;
  };

  // Decodes the cells of a sheet into cells.set(row, column, cell) in stream order.
  template <typename Cells>
  void readCells(int index, Cells& cells) const;
  SheetCell numberCell(double value, quint16 xf) const;
  bool isDateFormat(quint16 xf) const;

  QByteArray file_;
  QByteArray stream_;
  QList<SheetEntry> sheets_;
  mutable SharedStrings strings_;  // strings are found as cells ask for them
  QList<quint16> xfFormats_;       // format id of each XF
  QHash<quint16, QString> formats_;
  bool dates1904_ = false;
  mutable DateTexts dateTexts_;
};
