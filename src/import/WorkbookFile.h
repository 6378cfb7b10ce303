#pragma once

#include <QByteArray>
#include <QString>

// A workbook chosen for import. An .xlsx container is read from its file while it is parsed,
// so a sheet of a million rows is never held in memory; any other file (an .xls, whose parts
// are read in any order, or a .csv) is read whole when opened.
class WorkbookFile {
 public:
  // Throws ImportError when no file is chosen or it cannot be read.
  static WorkbookFile open(const QString& path);
  // A workbook already in memory; fileName names it to the clerk and tells a .csv.
  static WorkbookFile ofBytes(QByteArray bytes, QString fileName);

  const QString& fileName() const { return fileName_; }
  bool isCsv() const;
  // Whether it is a zip container (.xlsx).
  bool isZip() const { return zip_; }
  // The container's path when it is read from its file, else empty.
  const QString& zipPath() const { return zipPath_; }
  // The whole file, unless it is read from its path.
  const QByteArray& bytes() const { return bytes_; }

 private:
  QString fileName_;
  QString zipPath_;
  QByteArray bytes_;
  bool zip_ = false;
};
