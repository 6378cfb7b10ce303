/*
 * Registers with WindowRegistry a factory that creates an FrmBookQuery under that name.
 */
#include "query/QueryWindows.h"

#include "query/FrmBookQuery.h"
#include "shell/WindowRegistry.h"

void registerQueryWindows() {
  WindowRegistry::registerWindow(QStringLiteral("FrmBookQuery"), [] { return new FrmBookQuery; });
}
