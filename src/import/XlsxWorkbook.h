#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "import/DateTexts.h"
#include "import/SheetCell.h"

struct zip;
struct zip_source;

// An Excel 2007 and later workbook (.xlsx): a zip container of XML parts. The sheet list,
// shared strings and number formats are read when it opens; a worksheet's rows are read from
// the container as they are needed, so a sheet is never held whole. Throws WorkbookError on
// anything it cannot read. Not for use by two threads at once.
class XlsxWorkbook {
 public:
  explicit XlsxWorkbook(QByteArray file);
  // Read from the file at path as its parts are asked for.
  explicit XlsxWorkbook(const QString& path);
  ~XlsxWorkbook();
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  // A zip container's first bytes.
  static bool hasSignature(const QByteArray& file);

  QStringList sheetNames() const;
  // The index of the worksheet of that name (letter case ignored), or -1.
  int findSheet(const QString& name) const;
  // row is called with each row holding a value, in the part's order (see SheetStreamEnd),
  // declaredRows with the number of rows the sheet says it spans, when it says so, or else now
  // and then with an estimate from the sheet's size and the rows read so far. Cells from column
  // keptColumns on are read and count in the sheet's width, but are not handed on: a row with
  // a value in its last column (XFD) would otherwise take 16,384 cells.
  SheetStreamEnd streamSheet(int index, const std::function<void(SheetRow&&)>& row,
                             const std::function<void(int)>& declaredRows = {},
                             int keptColumns = 16384) const;

 private:
  struct SheetEntry {
    QString name;
    QString part;
  };

  void open(zip_source* source);
  void requireUniqueNames() const;
  QString workbookPart() const;
  void readWorkbook(const QString& path);
  void readSharedStrings(const QString& path);
  void readStyles(const QString& path);
  SheetCell numberCell(const QByteArray& value, int style) const;
  QString sharedString(qsizetype index) const;
  QString dateText(const QDate& date) const;

  QByteArray file_;
  zip* zip_ = nullptr;
  QList<SheetEntry> sheets_;
  // The shared strings' texts one after another, and where each starts (and the last ends):
  // a table of millions of short texts costs little more than their characters.
  QString strings_;
  QList<quint32> stringStarts_;
  QList<bool> dateStyles_;  // by cell style index: whether its number format shows a date
  bool dates1904_ = false;
  mutable DateTexts dateTexts_;
};
