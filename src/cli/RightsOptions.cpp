/*
 * Reads the owner and desks role options into a Roles value and words the one-line result of
 * applying them. parse works on its own copy of the argument list, so the caller's list stays
 * whole.
 */
#include "cli/RightsOptions.h"

namespace RightsOptions {

bool parse(QStringList args, ServerRights::Roles& roles, QTextStream& err) {
  while (!args.isEmpty()) {
    const QString option = args.takeFirst();
    QString* name = option == QLatin1String("--owner")   ? &roles.owner
                    : option == QLatin1String("--desks") ? &roles.desks
                                                         : nullptr;
    // An unknown option and a known option with no name after it get the same message.
    if (!name || args.isEmpty()) {
      err << "error: unexpected argument " << option << '\n';
      return false;
    }
    *name = args.takeFirst();
    if (!ServerRights::isValidName(*name)) {
      err << "error: not a role name (lower-case letters, digits and _): " << *name << '\n';
      return false;
    }
  }
  return true;
}

QString done(const ServerRights::Roles& roles) {
  return QStringLiteral(
             "rights: the tables belong to %1; %2 may read and change the register "
             "and only read and add to the log")
      .arg(roles.owner, roles.desks);
}

}  // namespace RightsOptions
