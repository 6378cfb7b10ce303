#include "users/UsersWindows.h"

#include "shell/Frmlogin.h"
#include "shell/WindowRegistry.h"
#include "users/AccessRules.h"
#include "users/FrmLog.h"
#include "users/FrmUsers.h"
#include "users/Frmadduser.h"
#include "users/Frmcheckpwd.h"

void registerUsersWindows() {
  // Registering the login makes the program start at it.
  WindowRegistry::registerWindow(QStringLiteral("Frmlogin"), [] { return new Frmlogin; });
  const auto administrators = AccessRules::admission(AccessRules::Action::ManageAccounts);
  WindowRegistry::registerWindow(
      QStringLiteral("Frmadduser"), [] { return new Frmadduser; }, administrators);
  WindowRegistry::registerWindow(
      QStringLiteral("FrmUsers"), [] { return new FrmUsers; }, administrators);
  WindowRegistry::registerWindow(QStringLiteral("Frmcheckpwd"), [] { return new Frmcheckpwd; });
  // Every account reads the log; a clerk sees only his own lines there.
  WindowRegistry::registerWindow(QStringLiteral("FrmLog"), [] { return new FrmLog; });
}
