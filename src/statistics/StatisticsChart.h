#pragma once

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

}  // namespace StatisticsChart
