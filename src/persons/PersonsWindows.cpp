/*
 * Registers the person-management and add-person windows with WindowRegistry under their class
 * names; each factory call creates a new window.
 */
#include "persons/PersonsWindows.h"

#include "persons/FrmAddPerson.h"
#include "persons/FrmPersonManage.h"
#include "shell/WindowRegistry.h"

void registerPersonsWindows() {
  WindowRegistry::registerWindow(QStringLiteral("FrmPersonManage"),
                                 [] { return new FrmPersonManage; });
  WindowRegistry::registerWindow(QStringLiteral("FrmAddPerson"), [] { return new FrmAddPerson; });
}
