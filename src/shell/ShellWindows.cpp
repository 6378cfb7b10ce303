/*
 * Binds the names Frmmain, FrmHelp and frmAbout to factories that each build a new window, so the
 * registry can create them on demand.
 */
#include "shell/ShellWindows.h"

#include "shell/FrmHelp.h"
#include "shell/Frmmain.h"
#include "shell/WindowRegistry.h"
#include "shell/frmAbout.h"

void registerShellWindows() {
  WindowRegistry::registerWindow(QStringLiteral("Frmmain"), [] { return new Frmmain; });
  WindowRegistry::registerWindow(QStringLiteral("FrmHelp"), [] { return new FrmHelp; });
  WindowRegistry::registerWindow(QStringLiteral("frmAbout"), [] { return new frmAbout; });
}
