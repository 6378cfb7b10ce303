/*
 * Registers FrmManage under its name so WindowRegistry can create it.
 */
#include "issuing/IssuingWindows.h"

#include "issuing/FrmManage.h"
#include "shell/WindowRegistry.h"

void registerIssuingWindows() {
  WindowRegistry::registerWindow(QStringLiteral("FrmManage"), [] { return new FrmManage; });
}
