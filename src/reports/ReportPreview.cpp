/*
 * Shows a report's A4 pages stacked one below the other in a scroll area. Each page is painted
 * once per zoom into a cached image, and only pages in view are drawn. Zoom, fit and resize all go
 * through applyZoom, which clears the cache, resets the scroll range and returns to the page that
 * was current. Scroll values count units of unit_ pixels, so a very tall report still fits an int
 * scroll bar. showPage and scrollContentsBy share requested_ and showing_, so a page asked for
 * stays current even when the view cannot bring it to the top.
 */
#include "reports/ReportPreview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <climits>
#include <exception>

#include "reports/RegistrationReport.h"
#include "shell/HandlerGuard.h"

namespace {

// The preview shows a page at 96 dots per inch at 100 %.
constexpr double kScreenDpi = 96;

}  // namespace

// The cache keeps at most eight page images, since each insert in pageImage costs one.
ReportPreview::ReportPreview(QWidget* parent) : QAbstractScrollArea(parent), images_(8) {
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  // updateScrollBars replaces this with 40 / unit_, so one step stays near 40 pixels.
  verticalScrollBar()->setSingleStep(40);
}

void ReportPreview::setReport(RegistrationReport* report) {
  report_ = report;
  refresh();
}

void ReportPreview::refresh() {
  images_.clear();
  // A reloaded report gets another try at painting after an earlier failure.
  failed_ = false;
  updateScrollBars();
  viewport()->update();
}

void ReportPreview::setZoom(double zoom) {
  fit_ = Fit::None;
  applyZoom(zoom);
}

void ReportPreview::setFit(Fit fit) {
  fit_ = fit;
  if (fit != Fit::None) applyZoom(fittingZoom());
}

double ReportPreview::fittingZoom() const {
  // The zoom at which a page with its gaps fills the view's width (or also its height).
  const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
  // Pixels per millimetre at zoom 1, about 3.78.
  const double perZoom = kScreenDpi / 25.4;
  // Room kept for a vertical scroll bar still to come, so that it does not push the page out.
  const int bar = verticalScrollBar()->isVisible() ? 0 : verticalScrollBar()->sizeHint().width();
  // Example: a viewport 820 wide with the bar shown gives (820 - 24 - 0 - 1) / (210 × 3.78) ≈ 1.0.
  const double byWidth = (viewport()->width() - 2.0 * kGap - bar - 1) / (mm.width() * perZoom);
  // The 0.1 floor keeps the zoom positive in a tiny view.
  if (fit_ == Fit::Width) return qMax(0.1, byWidth);
  const double byHeight = (viewport()->height() - 2.0 * kGap - 1) / (mm.height() * perZoom);
  return qMax(0.1, qMin(byWidth, byHeight));
}

void ReportPreview::applyZoom(double zoom) {
  // An unchanged zoom returns early, so resizes do not clear the cache for nothing.
  if (zoom <= 0 || zoom == zoom_) return;
  // Taken before zoom_ changes, since the page follows from pitch(), which depends on the zoom.
  const int page = currentPage();
  zoom_ = zoom;
  images_.clear();
  updateScrollBars();
  showPage(page);
  viewport()->update();
}

QSize ReportPreview::pageSize() const {
  const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
  const double scale = kScreenDpi * zoom_ / 25.4;
  // At zoom 1 a page is 794 × 1123 pixels, so pitch() is 1135.
  return QSize(qRound(mm.width() * scale), qRound(mm.height() * scale));
}

qint64 ReportPreview::offset() const {
  return verticalScrollBar()->value() * unit_;
}

int ReportPreview::currentPage() const {
  if (!report_) return 0;
  const int last = report_->pageCount() - 1;
  const auto [first, lastInView] = pagesInView();
  if (requested_ >= 0 && requested_ <= last && requested_ >= first && requested_ <= lastInView)
    return requested_;
  const QScrollBar* bar = verticalScrollBar();
  if (bar->maximum() > 0 && bar->value() == bar->maximum()) return qMax(0, last);
  // Example: offset 2300 with pitch 1135 gives page 2.
  return static_cast<int>(qMin<qint64>(offset() / pitch(), last));
}

void ReportPreview::showPage(int page) {
  if (!report_) return;
  page = qBound(0, page, report_->pageCount() - 1);
  requested_ = page;
  const qint64 target = page * pitch();
  // Marks the scroll as this method's own, so scrollContentsBy keeps requested_.
  showing_ = true;
  // Near the end the view stops short of the page's top: the page is current all the same.
  verticalScrollBar()->setValue(static_cast<int>((target + unit_ - 1) / unit_));
  showing_ = false;
  // Called here too, because an unchanged scroll value calls no scrollContentsBy.
  announcePage();
}

void ReportPreview::announcePage() {
  const int page = currentPage();
  if (page != lastPage_) {
    lastPage_ = page;
    emit currentPageChanged(page);
  }
}

QPair<int, int> ReportPreview::pagesInView() const {
  // {0, -1} makes the paint loop run zero times.
  if (!report_) return {0, -1};
  const qint64 top = offset();
  const int first = static_cast<int>(top / pitch());
  const int last = static_cast<int>((top + viewport()->height()) / pitch());
  // The trailing gap lies below the last page, so both ends are clamped to it.
  return {qMin(first, report_->pageCount() - 1), qMin(last, report_->pageCount() - 1)};
}

void ReportPreview::updateScrollBars() {
  const QSize page = pageSize();
  const qint64 pages = report_ ? report_->pageCount() : 0;
  // Each page brings its top gap, plus one gap below the last page.
  const qint64 total = pages * pitch() + kGap;
  const qint64 overflow = qMax<qint64>(0, total - viewport()->height());
  // Example: an overflow of 3,000,000,000 pixels gives unit_ 3 and a range of 1,000,000,000.
  unit_ = qMax<qint64>(1, overflow / (INT_MAX / 2) + 1);
  verticalScrollBar()->setRange(0, static_cast<int>(overflow / unit_));
  verticalScrollBar()->setPageStep(qMax(1, static_cast<int>(viewport()->height() / unit_)));
  verticalScrollBar()->setSingleStep(qMax<int>(1, static_cast<int>(40 / unit_)));
  horizontalScrollBar()->setRange(0, qMax(0, page.width() + 2 * kGap - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

QImage ReportPreview::pageImage(int page) {
  if (QImage* cached = images_.object(page)) return *cached;
  const qreal ratio = devicePixelRatioF();
  const QSize size = pageSize();
  // Sized in device pixels, twice the logical size at ratio 2.
  QImage image(size * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  // The image's resolution carries the zoom, so fonts in points come out at the right size.
  const int dotsPerMetre = qRound(kScreenDpi * zoom_ * ratio / 0.0254);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  image.fill(Qt::white);
  // After one failure, later pages stay blank without another try.
  if (!failed_) {
    try {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::TextAntialiasing);
      // The margin is in image pixels at the image's own resolution. Undoing the device ratio lets
      // the report draw one unit per image pixel.
      const double margin = ReportLayout::kMargin * image.logicalDpiX() / 25.4;
      painter.translate(margin / ratio, margin / ratio);
      painter.scale(1 / ratio, 1 / ratio);
      report_->paintPage(painter, page);
    } catch (const std::exception&) {
      // Tell the clerk once, outside painting; the page stays blank.
      failed_ = true;
      // The exception is kept and rethrown from the event loop through runGuarded, not inside the
      // paint event.
      const std::exception_ptr error = std::current_exception();
      QTimer::singleShot(0, this,
                         [error] { runGuarded([error] { std::rethrow_exception(error); }); });
    }
  }
  // A failed page is cached blank as well, so it is not painted again.
  images_.insert(page, new QImage(image));
  return image;
}

void ReportPreview::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (!report_) return;
  const QSize size = pageSize();
  // Centred, but never nearer than kGap to the left edge, and shifted by the horizontal scroll.
  const int x =
      qMax(kGap, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
  const qint64 top = offset();
  const auto [first, last] = pagesInView();
  for (int page = first; page <= last; ++page) {
    // Example: page 2 at top 2271 is drawn at y = 2270 + 12 - 2271 = 11.
    const int y = static_cast<int>(page * pitch() + kGap - top);
    painter.drawImage(QPoint(x, y), pageImage(page));
  }
}

void ReportPreview::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (fit_ != Fit::None) applyZoom(fittingZoom());
  // Runs even when applyZoom returned early, since the viewport height changed.
  updateScrollBars();
}

void ReportPreview::scrollContentsBy(int, int) {
  viewport()->update();
  // A scroll by the clerk ends the requested page.
  if (!showing_) requested_ = -1;
  announcePage();
}
