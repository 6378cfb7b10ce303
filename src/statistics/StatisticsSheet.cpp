/*
 * Lays the statistics sheet out on a page 1000 units wide: a title, the days counted, the chart,
 * and a table of group rows followed by a totals line. linesPerPage splits the table lines over
 * pages from the page height per unit of width, and paintPage draws one page from that split.
 * paintPages runs paintPage over a paged device, and print and writePdf use it through OutputFile,
 * which is committed only after the writer has finished. picture draws the whole sheet as one
 * first page tall enough for every line, which writePng saves.
 */
#include "statistics/StatisticsSheet.h"

#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <stdexcept>

#include "data/OutputFile.h"
#include "statistics/StatisticsChart.h"

namespace {

// The sheet is laid out in units of a thousandth of the width.
constexpr double kWidth = 1000;
// Heights in sheet units; the chart fills units 90 to 610 of the first page.
constexpr double kTitle = 40, kDays = 30, kChartTop = 90, kChartHeight = 520;
// The first page's table starts at 90 + 520 + 20 = 630 units.
constexpr double kTableTopFirst = kChartTop + kChartHeight + 20;
constexpr double kLine = 28;

// Changes the painter's font size and weight and leaves them set, so every later text call sets
// both again.
void text(QPainter& painter, const QRectF& rect, const QString& value, int flags, double size,
          bool bold = false) {
  QFont font = painter.font();
  font.setPixelSize(static_cast<int>(size));
  font.setBold(bold);
  painter.setFont(font);
  painter.drawText(rect, flags | Qt::TextSingleLine, value);
}

}  // namespace

StatisticsSheet::StatisticsSheet(Grouping grouping, StatisticsTable table, QString days)
    : grouping_(grouping), table_(std::move(table)), days_(std::move(days)) {}

// Example for A4 at aspect 1.414 (height 1414): the first page fits (1414 − 630) / 28 = 28 lines
// less the heading, so 27. Later pages start at 50 and fit 48 − 1 = 47. So 60 rows plus totals
// give pages of 27 and 34 lines.
QList<int> StatisticsSheet::linesPerPage(double aspect) const {
  const double height = kWidth * aspect;
  // Plus one for the totals line, so even an empty table gives one page holding the totals.
  qsizetype left = table_.rows.size() + 1;  // with the totals
  QList<int> pages;
  double top = kTableTopFirst;
  do {
    // Each page repeats the heading line of the table.
    const int fits = std::max(1, static_cast<int>((height - top) / kLine) - 1);
    const int here = static_cast<int>(std::min<qsizetype>(left, fits));
    pages << here;
    left -= here;
    top = kTitle + 10;
  } while (left > 0);
  return pages;
}

int StatisticsSheet::pageCount(double aspect) const {
  return static_cast<int>(linesPerPage(aspect).size());
}

void StatisticsSheet::paintPage(QPainter& painter, const QRectF& area, double aspect,
                                int page) const {
  painter.save();
  painter.translate(area.topLeft());
  // The same scale on both axes maps 1000 units onto the area's width, so the page is kWidth ×
  // aspect units tall.
  painter.scale(area.width() / kWidth, area.width() / kWidth);
  const QString title = QStringLiteral("统计分析：按%1统计").arg(Groupings::caption(grouping_));
  double top = 0;
  if (page == 0) {
    text(painter, QRectF(0, 0, kWidth, kTitle), title, Qt::AlignHCenter | Qt::AlignVCenter, 28,
         true);
    text(painter, QRectF(0, kTitle + 5, kWidth, kDays), days_, Qt::AlignHCenter | Qt::AlignVCenter,
         16);
    // The scene takes the chart as its item and deletes it when the scene goes out of scope at the
    // end of this block.
    QGraphicsScene scene;
    QChart* chart = StatisticsChart::make(grouping_, table_);
    scene.addItem(chart);
    chart->setGeometry(QRectF(0, 0, kWidth, kChartHeight));
    scene.render(&painter, QRectF(0, kChartTop, kWidth, kChartHeight),
                 QRectF(0, 0, kWidth, kChartHeight));
    top = kTableTopFirst;
  } else {
    text(painter, QRectF(0, 0, kWidth, kTitle), title + QStringLiteral("（续）"),
         Qt::AlignLeft | Qt::AlignVCenter, 20, true);
    top = kTitle + 10;
  }

  // The split must come from the same aspect that pageCount used, or lines would be skipped or
  // drawn twice.
  const QList<int> pages = linesPerPage(aspect);
  qsizetype first = 0;
  // The first line on this page is the sum of the lines on the pages before it.
  for (int i = 0; i < page; ++i) first += pages.at(i);
  // Column edges: label 0–500, persons 500–750, issued 750–1000.
  const double columns[] = {0, 500, 750, kWidth};
  auto line = [&](double y, const QStringList& cells, bool bold) {
    for (int c = 0; c < 3; ++c) {
      const QRectF cell(columns[c], y, columns[c + 1] - columns[c], kLine);
      painter.drawRect(cell);
      text(painter, cell.adjusted(8, 0, -8, 0), cells.at(c),
           (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, 16, bold);
    }
  };
  painter.setPen(QPen(Qt::black, 1));
  line(top,
       {Groupings::caption(grouping_), QString::fromUtf8(StatisticsChart::kPersons),
        QString::fromUtf8(StatisticsChart::kIssued)},
       true);
  // The one index past the last row is the totals line, which therefore lands at the end of the
  // last page.
  for (qsizetype i = first; i < first + pages.at(page); ++i) {
    top += kLine;
    if (i < table_.rows.size()) {
      const StatisticsRow& row = table_.rows.at(i);
      line(top, {row.label, QString::number(row.persons), QString::number(row.issued)}, false);
    } else {
      line(top,
           {QStringLiteral("合计"), QString::number(table_.totalPersons),
            QString::number(table_.totalIssued)},
           true);
    }
  }
  painter.restore();
}

int StatisticsSheet::paintPages(QPagedPaintDevice& device) const {
  QPainter painter;
  // Page size and aspect come from the device, so a printer and a PDF writer split the table to
  // fit their own pages.
  if (!painter.begin(&device)) throw std::runtime_error("cannot paint");
  const QRectF area(QPointF(0, 0), QSizeF(device.width(), device.height()));
  const double aspect = area.height() / area.width();
  const int pages = pageCount(aspect);
  for (int page = 0; page < pages; ++page) {
    // A new page comes before every page but the first.
    if (page > 0) device.newPage();
    paintPage(painter, area, aspect, page);
  }
  painter.end();
  return pages;
}

int StatisticsSheet::print(QPrinter& printer) const {
  if (!printer.outputFileName().isEmpty()) {
    // Printed to a file: written like an export, so a failure keeps the earlier file.
    const QString path = printer.outputFileName();
    OutputFile file(path);
    int pages = 0;
    {
      // The writer lives in its own block so that it finishes the PDF before commit puts the file
      // in place.
      QPdfWriter writer(file.device());
      writer.setPageLayout(printer.pageLayout());
      writer.setResolution(printer.resolution());
      pages = paintPages(writer);
    }
    file.commit();
    return pages;
  }
  return paintPages(printer);
}

int StatisticsSheet::writePdf(const QString& path) const {
  OutputFile file(path);
  int pages = 0;
  {
    // The writer finishes the document into the file before the file is put in place.
    QPdfWriter writer(file.device());
    writer.setTitle(QStringLiteral("统计分析"));
    writer.setCreator(QStringLiteral("Velmora"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    pages = paintPages(writer);
  }
  file.commit();
  return pages;
}

QImage StatisticsSheet::picture() const {
  // One page tall enough for every line.
  const double height = kTableTopFirst + (table_.rows.size() + 2) * kLine + 20;
  const double scale = 1.2;
  QImage image(static_cast<int>(kWidth * scale + 40), static_cast<int>(height * scale + 40),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  paintPage(painter, QRectF(20, 20, kWidth * scale, height * scale), height / kWidth, 0);
  painter.end();
  return image;
}

void StatisticsSheet::writePng(const QString& path) const {
  const QImage image = picture();
  OutputFile file(path);
  // The picture is drawn before the file is opened; on a failed save the exception is thrown
  // before commit.
  if (!image.save(file.device(), "PNG"))
    throw std::runtime_error(
        OutputFile::failure(path, QStringLiteral("无法生成图片")).toStdString());
  file.commit();
}
