#include "persons/PersonsWindows.h"

#include "shell/WindowRegistry.h"

void registerPersonsWindows() {}
