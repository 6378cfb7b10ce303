#pragma once

#include <QImage>
#include <QString>

#include "statistics/Grouping.h"
#include "statistics/StatisticsTable.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QRectF;

// The statistics as the clerk hands them on: a title with the days counted, the chart, and the
// table with its totals, continued on further pages when long. The same sheet is printed,
// written to PDF and drawn as one picture.
class StatisticsSheet {
 public:
  StatisticsSheet(Grouping grouping, StatisticsTable table, QString days);

  // Prints every page; the number of pages printed.
  int print(QPrinter& printer) const;
  // Writes a PDF (A4) through OutputFile; the number of pages. Throws std::runtime_error.
  int writePdf(const QString& path) const;
  // The whole sheet in one picture, and written as PNG through OutputFile.
  QImage picture() const;
  void writePng(const QString& path) const;

  // Pages for pages of the given height per unit of width.
  int pageCount(double aspect) const;

 private:
  int paintPages(QPagedPaintDevice& device) const;
  void paintPage(QPainter& painter, const QRectF& area, double aspect, int page) const;
  // The table lines (rows and totals) on each page.
  QList<int> linesPerPage(double aspect) const;

  Grouping grouping_;
  StatisticsTable table_;
  QString days_;
};
