#include "issuing/IssuingWindows.h"

#include "shell/WindowRegistry.h"

void registerIssuingWindows() {}
