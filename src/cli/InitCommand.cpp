#include <QFileInfo>

#include "cli/Command.h"
#include "cli/RightsOptions.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/ServerRights.h"

// Creates the schema; a database that already holds any of the tables is left untouched. On
// PostgreSQL the tables go to their owner role and the desks' role gets its rights.
int runInit(CommandContext& context) {
  const DatabaseLocation& location = context.location;
  ServerRights::Roles roles;
  if (!RightsOptions::parse(context.args, roles, context.err)) {
    context.err << "usage: velmora-cli init [--owner NAME] [--desks NAME]\n";
    return 2;
  }
  const bool postgres = location.engine == DatabaseLocation::Engine::Postgres;
  if (!postgres && !context.args.isEmpty()) {
    context.err << "error: --owner and --desks name roles of a PostgreSQL server\n";
    return 2;
  }
  const QString connection = QStringLiteral("velmora-cli-init");
  if (location.engine == DatabaseLocation::Engine::Sqlite && QFileInfo::exists(location.path) &&
      QFileInfo(location.path).size() > 0) {
    // Open without creating: an existing file must be a database and must hold no tables.
    try {
      QSqlDatabase db = Database::open(location, connection, Database::Missing::Refuse);
      Database::close(connection);
      context.err << "refused: " << location.display() << " already has tables\n";
      return 1;
    } catch (const DatabaseError& error) {
      if (error.code() != QLatin1String("EMPTY")) {
        context.err << "error: " << error.message() << '\n';
        return 1;
      }
    }
  }
  try {
    if (location.engine == DatabaseLocation::Engine::Postgres) {
      // Opening with Refuse tells an empty database (EMPTY) from one with tables.
      try {
        Database::open(location, connection, Database::Missing::Refuse);
        Database::close(connection);
        context.err << "refused: " << location.display() << " already has tables\n";
        return 1;
      } catch (const DatabaseError& error) {
        if (error.code() != QLatin1String("EMPTY")) throw;
      }
    }
    Database::open(location, connection, Database::Missing::Create);
  } catch (const DatabaseError& error) {
    Database::close(connection);
    context.err << "error: " << error.message() << '\n';
    return 1;
  }
  context.out << "created " << Schema::tables().size() << " tables in " << location.display()
              << '\n';
  if (postgres) {
    try {
      ServerRights::apply(QSqlDatabase::database(connection, false), roles);
    } catch (const DatabaseError& error) {
      Database::close(connection);
      context.err << "error: the tables were made, but not given to " << roles.owner << ": "
                  << error.message()
                  << "\n(run velmora-cli upgrade-rights as a superuser to give them)\n";
      return 1;
    }
    context.out << RightsOptions::done(roles) << '\n';
  }
  Database::close(connection);
  return 0;
}
