#include "statistics/CategoryLabels.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <algorithm>

namespace {

// Room a label needs beside its own width: the axis keeps padding on both sides of each.
constexpr qreal kPadding = 14;

}  // namespace

CategoryLabels::CategoryLabels(QChart* chart, const QStringList& labels)
    : QObject(chart), chart_(chart), labels_(labels), axis_(new QCategoryAxis(chart)) {
  axis_->setObjectName(QStringLiteral("categoryLabels"));
  axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
  axis_->setGridLineVisible(false);
  axis_->setLineVisible(false);
  // The bars of group i stand at i on their axis, which runs from -0.5 to n - 0.5.
  axis_->setRange(-0.5, labels.size() - 0.5);
  chart->addAxis(axis_, Qt::AlignBottom);
  connect(chart, &QChart::plotAreaChanged, this,
          [this](const QRectF& area) { layOut(area.width()); });
  layOut(chart->plotArea().width());
}

int CategoryLabels::angle() const {
  return standing_ ? -90 : 0;
}

void CategoryLabels::layOut(qreal width) {
  const qsizetype count = labels_.size();
  if (count == 0) return;
  const QFontMetricsF metrics(axis_->labelsFont());
  qreal widest = 0;
  for (const QString& label : labels_) widest = std::max(widest, metrics.horizontalAdvance(label));
  // Each shown label gets an equal share of the width (the axis counts one share more).
  const auto share = [&](int step) {
    const qsizetype shown = (count - (step - 1) / 2 + step - 1) / step;
    return width / qreal(shown + 1);
  };
  bool standing = share(1) < widest + kPadding;
  int step = 1;
  if (standing)
    while (step < count && share(step) < metrics.height() + kPadding) step += 2;
  if (step == step_ && standing == standing_) return;
  step_ = step;
  standing_ = standing;
  for (const QString& label : axis_->categoriesLabels()) axis_->remove(label);
  // Label i covers the groups from i - step/2 to i + step/2, so it stands under bar i.
  const int half = (step - 1) / 2;
  axis_->setStartValue(-0.5);
  for (qsizetype i = half; i + half < count; i += step)
    axis_->append(labels_.at(i), i + half + 0.5);
  axis_->setLabelsAngle(angle());
}
