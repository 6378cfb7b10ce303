#pragma once

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>

class RegistrationReport;

// The pages of a report one below the other, at a zoom. Only the pages in view are painted
// (each from its own persons), so the register's size does not matter to it.
class ReportPreview : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ReportPreview(QWidget* parent = nullptr);

  // The report is not owned; call refresh() after it reloads.
  void setReport(RegistrationReport* report);
  void refresh();

  // How the zoom follows the view: fixed, or the page's width or whole page fitted into it.
  enum class Fit { None, Width, Page };

  double zoom() const { return zoom_; }
  // A fixed zoom; ends fitting.
  void setZoom(double zoom);
  Fit fit() const { return fit_; }
  // Zooms so that a page fits the view, and again whenever the view changes size.
  void setFit(Fit fit);
  // The page the clerk is on (0-based): the page last shown by showPage while it is in view,
  // else the last page when scrolled to the end (where the view cannot bring it to the top),
  // else the page at the top of the view.
  int currentPage() const;
  void showPage(int page);
  // The pages whose part is in view.
  QPair<int, int> pagesInView() const;

 Q_SIGNALS:
  void currentPageChanged(int page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QSize pageSize() const;
  qint64 pitch() const { return pageSize().height() + kGap; }
  qint64 offset() const;
  void updateScrollBars();
  void applyZoom(double zoom);
  double fittingZoom() const;
  QImage pageImage(int page);
  // Tells of a new current page, if it changed.
  void announcePage();

  static constexpr int kGap = 12;
  RegistrationReport* report_ = nullptr;
  double zoom_ = 1.0;
  Fit fit_ = Fit::None;
  qint64 unit_ = 1;  // pixels per scroll bar step, for registers too tall for an int
  QCache<int, QImage> images_;
  bool failed_ = false;
  int lastPage_ = -1;
  int requested_ = -1;    // the page showPage was last asked for, until the clerk scrolls
  bool showing_ = false;  // showPage is moving the view
};
