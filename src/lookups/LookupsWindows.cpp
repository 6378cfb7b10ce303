#include "lookups/LookupsWindows.h"

#include "lookups/FrmSetType.h"
#include "lookups/FrmSetbas.h"
#include "shell/WindowRegistry.h"

void registerLookupsWindows() {
  WindowRegistry::registerWindow(QStringLiteral("FrmSetbas"), [] { return new FrmSetbas; });
  WindowRegistry::registerWindow(QStringLiteral("FrmSetType"), [] { return new FrmSetType; });
}
