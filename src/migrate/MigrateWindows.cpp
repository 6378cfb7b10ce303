#include "migrate/MigrateWindows.h"

#include "migrate/FrmMigrate.h"
#include "shell/WindowRegistry.h"

void registerMigrateWindows() {
  WindowRegistry::registerWindow(QStringLiteral("FrmMigrate"), [] { return new FrmMigrate; });
}
