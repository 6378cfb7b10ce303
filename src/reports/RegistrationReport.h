#pragma once

#include <QDate>
#include <QDateTime>
#include <QPageSize>
#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "reports/ReportLayout.h"
#include "reports/ReportRows.h"

class QPainter;
class QPagedPaintDevice;
class QPdfWriter;

// Thrown out of a paint or write that the progress callback stopped; a file being written is
// dropped and a printer's job aborted.
struct ReportCancelled {};

// The registration report over one database: every person of t_person (or of a range of it)
// in key order, one block each, dated with the day it is made. Pages are painted one at a
// time, from the persons of just that page, so its size costs nothing until a page is looked at.
class RegistrationReport {
 public:
  explicit RegistrationReport(QSqlDatabase db, QDate date = QDate::currentDate(),
                              const QPageSize& pageSize = QPageSize(QPageSize::A4));

  // The persons the report prints from the next reload() on; every person unless told.
  void setRange(const ReportRange& range);
  const ReportRange& range() const { return range_; }
  // Told after every page painted by print() and writePdf(): the pages done and the pages
  // to do. Returning false stops the work with ReportCancelled.
  using Progress = std::function<bool(int done, int total)>;
  void setProgress(Progress progress) { progress_ = std::move(progress); }

  // Reads the number of persons afresh (and the day of the report); the time printed in the
  // page footer becomes the present.
  void reload(QDate date = QDate::currentDate());
  QDate date() const { return date_; }
  // Who printed the report and when, in every page's footer: the signed-in account (Session)
  // when the report was made, and the time of the last reload() unless told otherwise.
  void setPrintedBy(const QString& account) { printedBy_ = account; }
  void setPrintedAt(const QDateTime& time) { printedAt_ = time; }
  const QString& printedBy() const { return printedBy_; }
  QString printedText() const;
  int pageCount() const { return layout_.pageCount(rows_.count()); }
  qint64 personCount() const { return rows_.count(); }
  const ReportLayout& layout() const { return layout_; }
  QString dateText() const;

  // Paints one page; the painter's origin is the top-left corner inside the margins.
  void paintPage(QPainter& painter, int page);

  // Writes the whole report to a PDF file (A4 unless told), streaming the register once; returns
  // the pages written. Throws DatabaseError, or std::runtime_error when the file cannot be written;
  // the file is put in place only when whole (see OutputFile).
  int writePdf(const QString& path, const QPageSize& paper = QPageSize(QPageSize::A4)) const;
  // Writes pages from..to (0-based) on the given paper to a PDF file the same way (a print
  // to file).
  int writePdf(const QString& path, const QPageSize& paper, int from, int to);
  // Prints the whole report on a device already set up (printer from the print dialog).
  int print(QPagedPaintDevice& device) const;
  // Prints pages from..to (0-based, as the device's paper lays them out).
  int print(QPagedPaintDevice& device, int from, int to);

 private:
  int paintAll(QPagedPaintDevice& device, const QString& failure) const;
  int printRange(QPagedPaintDevice& device, int from, int to, const QString& failure);
  // Tells the progress of a page; throws ReportCancelled when told to stop.
  void pageDone(QPagedPaintDevice& device, int done, int total) const;
  static int writePdfFile(const QString& path, const QPageSize& paper,
                          const std::function<int(QPdfWriter&)>& paint);
  // Sets the device to one-inch margins and returns the layout of its paper.
  ReportLayout prepare(QPagedPaintDevice& device) const;
  // The persons whose remarks need more than two lines, by position, with their lines.
  QMap<qint64, int> longRemarks_;

  QSqlDatabase db_;
  QDate date_;
  QString printedBy_;
  QDateTime printedAt_;
  ReportRange range_;
  Progress progress_;
  ReportLayout layout_;
  ReportRows rows_;
};
