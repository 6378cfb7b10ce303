#include "statistics/StatisticsChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <algorithm>

#include "statistics/CategoryLabels.h"

namespace StatisticsChart {
namespace {

QChart* pie(const StatisticsTable& table) {
  auto* chart = new QChart;
  auto* series = new QPieSeries(chart);
  for (const StatisticsRow& row : table.rows) {
    QPieSlice* slice = series->append(row.label, static_cast<qreal>(row.persons));
    slice->setLabel(QStringLiteral("%1 %2").arg(row.label).arg(row.persons));
    slice->setLabelVisible(row.persons > 0);
  }
  chart->addSeries(series);
  chart->legend()->setAlignment(Qt::AlignRight);
  return chart;
}

QChart* bars(const StatisticsTable& table) {
  auto* chart = new QChart;
  auto* persons = new QBarSet(QString::fromUtf8(kPersons));
  auto* issued = new QBarSet(QString::fromUtf8(kIssued));
  QStringList labels;
  qint64 highest = 0;
  for (const StatisticsRow& row : table.rows) {
    labels << row.label;
    persons->append(static_cast<qreal>(row.persons));
    issued->append(static_cast<qreal>(row.issued));
    highest = std::max({highest, row.persons, row.issued});
  }
  auto* series = new QBarSeries(chart);
  series->append(persons);
  series->append(issued);
  chart->addSeries(series);
  auto* categories = new QBarCategoryAxis(chart);
  categories->append(labels);
  // Its own labels would be cut to a character or two where groups are many (months) or
  // long (titles): they are drawn whole beside it.
  categories->setLabelsVisible(false);
  chart->addAxis(categories, Qt::AlignBottom);
  series->attachAxis(categories);
  auto* values = new QValueAxis(chart);
  values->setLabelFormat(QStringLiteral("%d"));
  const ValueScale scale = valueScale(highest);
  values->setRange(0, static_cast<qreal>(scale.top));
  values->setTickCount(scale.ticks);
  chart->addAxis(values, Qt::AlignLeft);
  series->attachAxis(values);
  new CategoryLabels(chart, labels);
  chart->legend()->setAlignment(Qt::AlignBottom);
  return chart;
}

}  // namespace

ValueScale valueScale(qint64 highest) {
  highest = std::max<qint64>(highest, 1);
  // Steps of 1, 2 or 5 times a power of ten, the smallest that needs no more than 8 of them.
  constexpr qint64 kMostSteps = 8;
  qint64 step = 1;
  for (qint64 power = 1;; power *= 10) {
    const auto fits = [&](qint64 candidate) {
      return (highest + candidate - 1) / candidate <= kMostSteps;
    };
    if (fits(power)) {
      step = power;
      break;
    }
    if (fits(2 * power)) {
      step = 2 * power;
      break;
    }
    if (fits(5 * power)) {
      step = 5 * power;
      break;
    }
  }
  const qint64 steps = (highest + step - 1) / step;
  return {steps * step, static_cast<int>(steps) + 1};
}

QChart* make(Grouping grouping, const StatisticsTable& table) {
  QChart* chart = Groupings::isWhole(grouping) ? pie(table) : bars(table);
  chart->setTitle(QStringLiteral("按%1统计").arg(Groupings::caption(grouping)));
  // Drawn at once: the chart is also painted onto pages and pictures straight away.
  chart->setAnimationOptions(QChart::NoAnimation);
  return chart;
}

}  // namespace StatisticsChart
