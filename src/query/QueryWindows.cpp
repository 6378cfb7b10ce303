#include "query/QueryWindows.h"

#include "shell/WindowRegistry.h"

void registerQueryWindows() {}
