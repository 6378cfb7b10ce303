#include "reports/ReportsWindows.h"

#include "shell/WindowRegistry.h"

void registerReportsWindows() {}
