#pragma once

#include <QObject>
#include <QStringList>

class QCategoryAxis;
class QChart;

// The labels under a bar chart's groups, drawn whole at any width: side by side while they
// fit, else standing up, and when even standing they would crowd, every second, third, ...
// label, each under its own bar. The chart's own category axis keeps the groups but shows no
// labels; this axis beside it shows them, and is laid out again whenever the plot area
// changes. Owned by the chart.
class CategoryLabels : public QObject {
  Q_OBJECT

 public:
  CategoryLabels(QChart* chart, const QStringList& labels);

  // Every how many groups a label is shown (1: every group), and the labels' angle.
  int step() const { return step_; }
  int angle() const;

 private:
  void layOut(qreal width);

  QChart* chart_;
  QStringList labels_;
  QCategoryAxis* axis_;
  int step_ = 0;
  bool standing_ = false;
};
