#pragma once

#include <QStringList>
#include <QTextStream>

#include "data/ServerRights.h"

// The options that name the register's owner role and the desks' role (init, upgrade-rights).
namespace RightsOptions {

// Takes --owner NAME and --desks NAME out of args; false (with a line on err) when one is
// missing its name, names no valid role, or something else is left.
bool parse(QStringList args, ServerRights::Roles& roles, QTextStream& err);
// What was done, in one line.
QString done(const ServerRights::Roles& roles);

}  // namespace RightsOptions
