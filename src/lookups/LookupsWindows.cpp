#include "lookups/LookupsWindows.h"

#include "shell/WindowRegistry.h"

void registerLookupsWindows() {}
