#pragma once

#include <QtGlobal>

#include "statistics/Grouping.h"
#include "statistics/StatisticsTable.h"

class QChart;

// Draws one table of statistics: bars of persons and certificates per group, or, where the
// groups are parts of one whole, a pie of the persons.
namespace StatisticsChart {

inline constexpr const char* kPersons = "登记人数";
inline constexpr const char* kIssued = "办证数";

// A new chart (the caller owns it) titled with the grouping's caption.
QChart* make(Grouping grouping, const StatisticsTable& table);

// The count axis from 0 to `top` in `ticks` marks, each a whole number and none twice (a few
// persons would otherwise read 0, 0, 1, 1, 2), in steps of 1, 2 or 5 times a power of ten.
struct ValueScale {
  qint64 top = 1;
  int ticks = 2;
};
ValueScale valueScale(qint64 highest);

}  // namespace StatisticsChart
