/*
 * Collects one row per measure and renders them as a Markdown table with each row's baseline,
 * ratio, budget and verdict. allHold gives the overall pass or fail.
 */
#include "BenchTable.h"

#include <QStringList>
#include <algorithm>

void BenchTable::add(const Row& row) {
  rows_.append(row);
}

// An empty table counts as holding, because std::all_of is true on an empty range.
bool BenchTable::allHold() const {
  return std::all_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.holds; });
}

namespace {

// The decimals shrink as the value grows: 123.4 gives "123", 12.34 gives "12.3", and 1.234 gives
// "1.23".
QString number(double value) {
  if (value >= 100) return QString::number(value, 'f', 0);
  if (value >= 10) return QString::number(value, 'f', 1);
  return QString::number(value, 'f', 2);
}

}  // namespace

QString BenchTable::render() const {
  QStringList lines;
  lines << QStringLiteral("| measure | value | baseline | ratio | budget | holds |")
        << QStringLiteral("|---|---|---|---|---|---|");
  for (const Row& r : rows_) {
    const QString baseline = r.baseline < 0
                                 ? QStringLiteral("-")
                                 : number(r.baseline) + QLatin1Char(' ') + r.unit +
                                       QStringLiteral(" (") + r.baselineName + QLatin1Char(')');
    // A baseline of exactly zero is still printed, but its ratio shows "-" rather than dividing by
    // zero.
    const QString ratio =
        r.baseline <= 0 ? QStringLiteral("-") : number(r.value / r.baseline) + QStringLiteral("×");
    lines << QStringLiteral("| %1 | %2 %3 | %4 | %5 | %6 | %7 |")
                 .arg(r.measure, number(r.value), r.unit, baseline, ratio, r.budget,
                      r.holds ? QStringLiteral("yes") : QStringLiteral("NO"));
  }
  // The table ends with a newline.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
