#include "import/ImportWindows.h"

#include "shell/WindowRegistry.h"

void registerImportWindows() {}
