#include "cli/Command.h"
#include "cli/RightsOptions.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/ServerRights.h"

// Gives an existing PostgreSQL register to its owner role and the desks' role its rights, as
// init does for a new one. Run as a superuser.
int runUpgradeRights(CommandContext& context) {
  ServerRights::Roles roles;
  if (!RightsOptions::parse(context.args, roles, context.err)) {
    context.err << "usage: velmora-cli upgrade-rights [--owner NAME] [--desks NAME]\n";
    return 2;
  }
  if (context.location.engine != DatabaseLocation::Engine::Postgres) {
    context.err << "error: rights are kept by a PostgreSQL server; a SQLite file can be changed "
                   "by anyone who can write it\n";
    return 1;
  }
  const QString connection = QStringLiteral("velmora-cli-rights");
  try {
    const QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse);
    ServerRights::apply(db, roles);
    Database::close(connection);
  } catch (const DatabaseError& error) {
    Database::close(connection);
    context.err << "error: " << error.message() << '\n';
    return 1;
  }
  context.out << RightsOptions::done(roles) << '\n';
  return 0;
}
