/*
 * Registers a factory that hands the window registry a new FrmStatistics under that name.
 */
#include "statistics/StatisticsWindows.h"

#include "shell/WindowRegistry.h"
#include "statistics/FrmStatistics.h"

void registerStatisticsWindows() {
  WindowRegistry::registerWindow(QStringLiteral("FrmStatistics"), [] { return new FrmStatistics; });
}
