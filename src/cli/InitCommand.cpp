#include <QFileInfo>

#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"

// Creates the schema; a database that already holds any of the tables is left untouched.
int runInit(CommandContext& context) {
  const DatabaseLocation& location = context.location;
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
    Database::close(connection);
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
    return 1;
  }
  context.out << "created " << Schema::tables().size() << " tables in " << location.display()
              << '\n';
  return 0;
}
