#pragma once

#include <QString>
#include <functional>

// What each staff role may do: the one place the program asks. Administrators (管理员) manage
// accounts, the lookup lists, restores and migrations, and read the whole log; clerks (办事员)
// do everything else, which needs no asking.
namespace AccessRules {

enum class Action {
  ManageAccounts,  // add, disable and enable accounts, reset passwords, change roles
  EditLookups,     // the lists of titles and certificate types
  Restore,         // put a backup in place of the register
  Migrate,         // bring the old program's register across
  ReadWholeLog,    // every account's log lines; others see only their own
};

// Said where an action is refused or its menu item would be.
inline const QString kAdministratorsOnly = QStringLiteral("仅管理员可用");

bool allows(const QString& role, Action action);
// Whether the signed-in account (Session) may do it.
bool sessionMay(Action action);
// For the window registry: the refusal to show when the session may not, else empty.
std::function<QString()> admission(Action action);

}  // namespace AccessRules
