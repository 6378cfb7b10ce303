/*
 * Paints the registration report onto printers and PDF writers. reload rereads the persons and
 * stamps the time. It also notes whose remarks need more lines than the remarks field, so
 * ReportLayout can size their blocks. paintPage serves one preview page through the layout.
 * paintAll reads every person once and fills each page by measured block height, while printRange
 * paints a clamped span of layout pages. Each page is reported to progress_ through pageDone,
 * which cancels by throwing ReportCancelled. writePdfFile runs either painter into an OutputFile
 * that is committed only after the writer is destroyed.
 */
#include "reports/RegistrationReport.h"

#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <stdexcept>

#include "data/DateText.h"
#include "data/OutputFile.h"
#include "data/Session.h"
#include "reports/ReportPainter.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The PDF engine compresses every page through fresh buffers of several megabytes. With
// glibc's defaults each page maps, faults in and trims them again, which costs more than
// painting the page; keeping that memory in the heap makes long exports several times faster.
// The remarks are the last of a person's printed fields.
const int kRemarks = static_cast<int>(ReportLayout::fields().size()) - 1;

// The mallopt settings run once per process, in a static local's initialiser; on other C libraries
// the call does nothing.
void keepPageBuffersInHeap() {
#if defined(__GLIBC__)
  static const bool done = [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    return true;
  }();
  Q_UNUSED(done);
#endif
}

}  // namespace

// printedBy_ and printedAt_ start from the current session and clock; reload stamps the time
// again.
RegistrationReport::RegistrationReport(QSqlDatabase db, QDate date, const QPageSize& pageSize)
    : db_(db),
      date_(date),
      printedBy_(Session::account()),
      printedAt_(QDateTime::currentDateTime()),
      layout_(pageSize),
      rows_(db) {}

void RegistrationReport::setRange(const ReportRange& range) {
  range_ = range;
  rows_.setRange(range);
}

void RegistrationReport::pageDone(QPagedPaintDevice& device, int done, int total) const {
  // With no callback every page goes on; a callback returning false stops. With 12 pages, the
  // third page calls it with 3 and 12.
  if (!progress_ || progress_(done, total)) return;
  // A printer given up on midway must not print the pages already sent.
  if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->abort();
  throw ReportCancelled{};
}

void RegistrationReport::reload(QDate date) {
  date_ = date;
  printedAt_ = QDateTime::currentDateTime();
  const qint64 persons = rows_.reload();
  // Rebuilt from scratch, so a person whose remarks got shorter no longer gets a tall block.
  longRemarks_.clear();
  const QMap<qint64, QString> remarks = rows_.longRemarks();
  for (auto it = remarks.begin(); it != remarks.end(); ++it) {
    const int lines = ReportLayout::remarkLineCount(it.value());
    // Only remarks needing more lines than the remarks field holds are kept. The map goes to the
    // layout with the person count, so page breaks allow for the taller blocks.
    if (lines > ReportLayout::fields().last().lines) longRemarks_.insert(it.key(), lines);
  }
  layout_.setLongRemarks(longRemarks_, persons);
}

QString RegistrationReport::dateText() const {
  return DateText::longDate(date_);
}

QString RegistrationReport::printedText() const {
  return ReportLayout::printedText(printedBy_, printedAt_);
}

void RegistrationReport::paintPage(QPainter& painter, int page) {
  const qint64 persons = rows_.count();
  // Serves one preview page: the layout names the persons on it, and rows_.range fetches just
  // those.
  ReportPainter pagePainter(painter, layout_, dateText(), printedText());
  pagePainter.paintPage(page,
                        rows_.range(layout_.firstPerson(page), layout_.personsOn(page, persons)),
                        layout_.footerOn(page, persons));
}

int RegistrationReport::print(QPagedPaintDevice& device) const {
  return paintAll(device, QStringLiteral("无法开始打印"));
}

int RegistrationReport::paintAll(QPagedPaintDevice& device, const QString& failure) const {
  // Called before the first page, so the heap settings hold for the whole run.
  keepPageBuffersInHeap();
  // Built from the device's paper rather than layout_, so a printer with other paper gets its own
  // page breaks.
  const ReportLayout layout = prepare(device);
  QPainter painter;
  if (!painter.begin(&device)) throw std::runtime_error(failure.toStdString());
  ReportPainter pagePainter(painter, layout, dateText(), printedText());

  // One pass over the register: persons gather into a page until it is full.
  ReportRows::Cursor cursor(rows_);
  // Only the layout's estimate; progress gets max(total, page + 1), so the count never falls below
  // the pages painted.
  const int total = layout.pageCount(rows_.count());
  QVector<ReportPerson> persons;
  int page = 0;
  ReportPerson person;
  bool more = cursor.next(person);
  for (;;) {
    // A block as tall as its remarks need; at least one block on every page.
    persons.clear();
    const double room = layout.bodyHeight(page);
    double used = 0;
    while (more) {
      const double height =
          layout.detailHeight(ReportLayout::remarkLineCount(person.value(kRemarks)));
      // The first person always goes on, even one taller than the room, so each page advances the
      // cursor; 1e-6 absorbs rounding in the heights.
      if (!persons.isEmpty() && used + height > room + 1e-6) break;
      persons << person;
      used += height;
      more = cursor.next(person);
    }
    // The report footer goes on this page only when it fits between the blocks and the page
    // footer. Otherwise another page follows, holding no persons and only the footer.
    const bool footer = !more && layout.detailTop(page) + used + ReportLayout::kReportFooter <=
                                     layout.contentHeight() - ReportLayout::kPageFooter + 1e-6;
    pagePainter.paintPage(page, persons, footer);
    pageDone(device, page + 1, qMax(total, page + 1));
    if (!more && footer) break;
    if (!device.newPage()) throw std::runtime_error(failure.toStdString());
    ++page;
  }
  if (!painter.end()) throw std::runtime_error(failure.toStdString());
  // page counts from 0, so the number painted is page + 1.
  return page + 1;
}

ReportLayout RegistrationReport::prepare(QPagedPaintDevice& device) const {
  // The device decides the paper; the margins are always one inch.
  const QPageLayout pageLayout = ReportLayout::pageLayout(device.pageLayout().pageSize());
  device.setPageLayout(pageLayout);
  ReportLayout layout(pageLayout.pageSize());
  layout.setLongRemarks(longRemarks_, rows_.count());
  return layout;
}

int RegistrationReport::print(QPagedPaintDevice& device, int from, int to) {
  return printRange(device, from, to, QStringLiteral("无法开始打印"));
}

int RegistrationReport::printRange(QPagedPaintDevice& device, int from, int to,
                                   const QString& failure) {
  const ReportLayout layout = prepare(device);
  const qint64 persons = rows_.count();
  // With 10 pages, from 12 and to 15 become 9 and 9; to never falls below from, so at least one
  // page is painted.
  from = qBound(0, from, layout.pageCount(persons) - 1);
  to = qBound(from, to, layout.pageCount(persons) - 1);
  QPainter painter;
  if (!painter.begin(&device)) throw std::runtime_error(failure.toStdString());
  ReportPainter pagePainter(painter, layout, dateText(), printedText());
  for (int page = from; page <= to; ++page) {
    // A new page is needed only between pages, as the device starts with one open.
    if (page > from && !device.newPage()) throw std::runtime_error(failure.toStdString());
    pagePainter.paintPage(page,
                          rows_.range(layout.firstPerson(page), layout.personsOn(page, persons)),
                          layout.footerOn(page, persons));
    // Progress counts within the span: pages 5 to 7 report 1/3, 2/3 and 3/3.
    pageDone(device, page - from + 1, to - from + 1);
  }
  if (!painter.end()) throw std::runtime_error(failure.toStdString());
  return to - from + 1;
}

int RegistrationReport::writePdf(const QString& path, const QPageSize& paper) const {
  return writePdfFile(path, paper, [&](QPdfWriter& writer) {
    return paintAll(writer, OutputFile::failure(path, QStringLiteral("无法生成PDF")));
  });
}

int RegistrationReport::writePdf(const QString& path, const QPageSize& paper, int from, int to) {
  return writePdfFile(path, paper, [&](QPdfWriter& writer) {
    return printRange(writer, from, to, OutputFile::failure(path, QStringLiteral("无法生成PDF")));
  });
}

int RegistrationReport::writePdfFile(const QString& path, const QPageSize& paper,
                                     const std::function<int(QPdfWriter&)>& paint) {
  // If paint throws, commit is never reached.
  OutputFile file(path);
  int pages = 0;
  {
    // The writer finishes the document into the file before the file is put in place.
    QPdfWriter writer(file.device());
    writer.setTitle(ReportLayout::title());
    writer.setCreator(QStringLiteral("Velmora"));
    writer.setPageLayout(ReportLayout::pageLayout(paper));
    pages = paint(writer);
  }
  // Reached only after the writer's destructor has finished the PDF.
  file.commit();
  return pages;
}
