#include "reports/RegistrationReport.h"

#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

#include "data/DateText.h"
#include "data/OutputFile.h"
#include "reports/ReportPainter.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The PDF engine compresses every page through fresh buffers of several megabytes. With
// glibc's defaults each page maps, faults in and trims them again, which costs more than
// painting the page; keeping that memory in the heap makes long exports several times faster.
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

RegistrationReport::RegistrationReport(QSqlDatabase db, QDate date, const QPageSize& pageSize)
    : db_(db), date_(date), layout_(pageSize), rows_(db) {}

void RegistrationReport::reload(QDate date) {
  date_ = date;
  rows_.reload();
}

QString RegistrationReport::dateText() const {
  return DateText::longDate(date_);
}

void RegistrationReport::paintPage(QPainter& painter, int page) {
  const qint64 persons = rows_.count();
  ReportPainter pagePainter(painter, layout_, dateText());
  pagePainter.paintPage(page,
                        rows_.range(layout_.firstPerson(page), layout_.personsOn(page, persons)),
                        layout_.footerOn(page, persons));
}

int RegistrationReport::print(QPagedPaintDevice& device) const {
  return paintAll(device, QStringLiteral("无法开始打印"));
}

int RegistrationReport::paintAll(QPagedPaintDevice& device, const QString& failure) const {
  keepPageBuffersInHeap();
  const ReportLayout layout = prepare(device);
  QPainter painter;
  if (!painter.begin(&device)) throw std::runtime_error(failure.toStdString());
  ReportPainter pagePainter(painter, layout, dateText());

  // One pass over the register: persons gather into a page until it is full.
  ReportRows::Cursor cursor(db_);
  QVector<ReportPerson> persons;
  int page = 0;
  qint64 done = 0;
  ReportPerson person;
  bool more = cursor.next(person);
  for (;;) {
    persons.clear();
    const int capacity = page == 0 ? layout.blocksOnFirstPage() : layout.blocksPerPage();
    while (more && persons.size() < capacity) {
      persons << person;
      more = cursor.next(person);
    }
    done += persons.size();
    const qint64 total = more ? done + 1 : done;
    const bool footer = !more && layout.footerOn(page, total);
    pagePainter.paintPage(page, persons, footer);
    if (!more && (footer || page + 1 >= layout.pageCount(total))) break;
    if (!device.newPage()) throw std::runtime_error(failure.toStdString());
    ++page;
  }
  if (!painter.end()) throw std::runtime_error(failure.toStdString());
  return page + 1;
}

ReportLayout RegistrationReport::prepare(QPagedPaintDevice& device) {
  // The device decides the paper; the margins are always one inch.
  const QPageLayout pageLayout = ReportLayout::pageLayout(device.pageLayout().pageSize());
  device.setPageLayout(pageLayout);
  return ReportLayout(pageLayout.pageSize());
}

int RegistrationReport::print(QPagedPaintDevice& device, int from, int to) {
  return printRange(device, from, to, QStringLiteral("无法开始打印"));
}

int RegistrationReport::printRange(QPagedPaintDevice& device, int from, int to,
                                   const QString& failure) {
  const ReportLayout layout = prepare(device);
  const qint64 persons = rows_.count();
  from = qBound(0, from, layout.pageCount(persons) - 1);
  to = qBound(from, to, layout.pageCount(persons) - 1);
  QPainter painter;
  if (!painter.begin(&device)) throw std::runtime_error(failure.toStdString());
  ReportPainter pagePainter(painter, layout, dateText());
  for (int page = from; page <= to; ++page) {
    if (page > from && !device.newPage()) throw std::runtime_error(failure.toStdString());
    pagePainter.paintPage(page,
                          rows_.range(layout.firstPerson(page), layout.personsOn(page, persons)),
                          layout.footerOn(page, persons));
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
  file.commit();
  return pages;
}
