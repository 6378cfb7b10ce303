#include <stdexcept>

#include "backup/BackupLog.h"
#include "backup/PostgresDump.h"
#include "backup/SqliteBackup.h"
#include "cli/Command.h"
#include "data/Session.h"

// A consistent copy while the desks go on working: SQLite's online backup, or pg_dump; logged
// in the register once written.
int runBackup(CommandContext& context) {
  if (context.args.size() != 1) {
    context.err << "usage: velmora-cli backup OUT\n";
    return 2;
  }
  const QString target = context.args.first();
  try {
    if (context.location.engine == DatabaseLocation::Engine::Postgres)
      PostgresDump::toFile(context.location, target);
    else
      SqliteBackup::toFile(context.location.path, target);
  } catch (const std::runtime_error& error) {
    context.err << "error: " << QString::fromStdString(error.what()) << '\n';
    return 1;
  }
  context.out << "backed up " << context.location.display() << " to " << target << '\n';
  // The copy is whole whatever becomes of its line (pg_dump itself writes none).
  try {
    BackupLog::backedUp(context.location, target, Session::account());
  } catch (const std::runtime_error& error) {
    context.err << "warning: " << QString::fromStdString(error.what()) << '\n';
  }
  return 0;
}
