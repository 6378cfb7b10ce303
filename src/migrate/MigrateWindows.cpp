/*
 * Registers FrmMigrate with the window registry: a factory returning a new FrmMigrate, admitted by
 * AccessRules' rule for the Migrate action.
 */
#include "migrate/MigrateWindows.h"

#include "migrate/FrmMigrate.h"
#include "shell/WindowRegistry.h"
#include "users/AccessRules.h"

void registerMigrateWindows() {
  WindowRegistry::registerWindow(
      QStringLiteral("FrmMigrate"), [] { return new FrmMigrate; },
      AccessRules::admission(AccessRules::Action::Migrate));
}
