#include "users/AccessRules.h"

#include "data/AccountRoles.h"
#include "data/Session.h"

namespace AccessRules {

bool allows(const QString& role, Action action) {
  switch (action) {
    case Action::ManageAccounts:
    case Action::EditLookups:
    case Action::Restore:
    case Action::Migrate:
    case Action::ReadWholeLog:
      // A role the program does not know (an empty one among them) gets the least.
      return role == AccountRoles::kAdministrator;
  }
  return false;
}

bool sessionMay(Action action) {
  return allows(Session::role(), action);
}

std::function<QString()> admission(Action action) {
  return [action] { return sessionMay(action) ? QString() : kAdministratorsOnly; };
}

}  // namespace AccessRules
