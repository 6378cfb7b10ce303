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

  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  // The page at the top of the view (0-based).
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
  QImage pageImage(int page);

  static constexpr int kGap = 12;
  RegistrationReport* report_ = nullptr;
  double zoom_ = 1.0;
  qint64 unit_ = 1;  // pixels per scroll bar step, for registers too tall for an int
  QCache<int, QImage> images_;
  bool failed_ = false;
  int lastPage_ = -1;
};
