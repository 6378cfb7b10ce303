/*
 * Registers the name DataReport1 with a factory that creates a new DataReport1 on each call.
 */
#include "reports/ReportsWindows.h"

#include "reports/DataReport1.h"
#include "shell/WindowRegistry.h"

void registerReportsWindows() {
  WindowRegistry::registerWindow(QStringLiteral("DataReport1"), [] { return new DataReport1; });
}
