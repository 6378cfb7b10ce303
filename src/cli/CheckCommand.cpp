#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/NetworkShare.h"
#include "data/Schema.h"

// One line per problem; exit 0 only when there is none.
int runCheck(CommandContext& context) {
  const QString connection = QStringLiteral("velmora-cli-check");
  QStringList problems;
  if (context.location.engine == DatabaseLocation::Engine::Sqlite)
    if (const auto share = NetworkShare::holding(context.location.path))
      problems << NetworkShare::refusal(context.location.path, *share);
  try {
    QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse,
                                     Database::Access::ReadOnly);
    problems += Schema::check(db);
    db = QSqlDatabase();
    Database::close(connection);
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
    return 1;
  }
  for (const QString& problem : problems) context.out << "problem: " << problem << '\n';
  if (!problems.isEmpty()) return 1;
  context.out << "ok: " << context.location.display() << '\n';
  return 0;
}
