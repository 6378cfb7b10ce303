#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>
#include <QVector>

#include "reports/ReportLayout.h"
#include "reports/ReportRows.h"

// Paints pages of the registration report on any device (screen image, printer, PDF). The
// painter's origin is the top-left corner inside the margins. Fonts, metrics and label
// positions are worked out once for the device, so painting a page only places texts.
class ReportPainter {
 public:
  // `printed` is the page footer's text (ReportLayout::printedText).
  ReportPainter(QPainter& painter, const ReportLayout& layout, QString date, QString printed);

  // One page: the report header on the first, then its persons' blocks, then the report
  // footer (the date) when the page closes the report, and the page footer (who printed it
  // and when) at the foot of every page.
  void paintPage(int page, const QVector<ReportPerson>& persons, bool footer);

 private:
  struct PlacedLabel {
    QString text;
    QPointF at;  // baseline start, relative to the block's top
  };

  double px(double mm) const { return mm * pixelsPerMm_; }
  void paintBlock(double top, const ReportPerson& person);
  void paintField(double top, const ReportField& field, const QString& value);
  QString oneLine(const QString& value, double width) const;

  QPainter& painter_;
  const ReportLayout& layout_;
  QString date_;
  QString printed_;
  double pixelsPerMm_;
  QFont textFont_;
  QFont titleFont_;
  QFontMetricsF textMetrics_;
  QFontMetricsF titleMetrics_;
  QVector<PlacedLabel> labels_;
};
