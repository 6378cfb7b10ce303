#include "users/UsersWindows.h"

#include "shell/Frmlogin.h"
#include "shell/WindowRegistry.h"
#include "users/FrmLog.h"
#include "users/Frmadduser.h"
#include "users/Frmcheckpwd.h"

void registerUsersWindows() {
  // Registering the login makes the program start at it.
  WindowRegistry::registerWindow(QStringLiteral("Frmlogin"), [] { return new Frmlogin; });
  WindowRegistry::registerWindow(QStringLiteral("Frmadduser"), [] { return new Frmadduser; });
  WindowRegistry::registerWindow(QStringLiteral("Frmcheckpwd"), [] { return new Frmcheckpwd; });
  WindowRegistry::registerWindow(QStringLiteral("FrmLog"), [] { return new FrmLog; });
}
