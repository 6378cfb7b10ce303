#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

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

 private:
  struct SheetEntry {
    QString name;
    quint32 offset = 0;
  };

  SheetCell numberCell(double value, quint16 xf) const;
  bool isDateFormat(quint16 xf) const;

  QByteArray file_;
  QByteArray stream_;
  QList<SheetEntry> sheets_;
  QStringList strings_;
  QList<quint16> xfFormats_;  // format id of each XF
  QHash<quint16, QString> formats_;
  bool dates1904_ = false;
  mutable QHash<qint64, QString> dateTexts_;
};
