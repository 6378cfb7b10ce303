/*
 * Registers a factory that builds a new FrmExcel under the name FrmExcel.
 */
#include "import/ImportWindows.h"

#include "import/FrmExcel.h"
#include "shell/WindowRegistry.h"

void registerImportWindows() {
  WindowRegistry::registerWindow(QStringLiteral("FrmExcel"), [] { return new FrmExcel; });
}
