/*
 * Puts a backup in place of the database for the restore command. It takes --user and --force from
 * the arguments and signs in an administrator when accounts exist. It then makes sure standard
 * input holds nothing beyond the password before DatabaseRestore does the work.
 */
#include <stdexcept>

#include "backup/DatabaseRestore.h"
#include "cli/AdministratorSignIn.h"
#include "cli/Command.h"
#include "cli/PasswordInput.h"

int runRestore(CommandContext& context) {
  QStringList args = context.args;
  QString admin;
  if (!AdministratorSignIn::takeUser(context, args, admin)) return 2;
  const bool force = args.removeAll(QStringLiteral("--force")) > 0;
  if (args.size() != 1) {
    context.err << "usage: velmora-cli restore IN [--force] [--user ADMIN]\n";
    return 2;
  }
  PasswordInput input(context.err);
  // Sign-in comes before any file is touched, so a refused or failed sign-in ends with exit 1 and
  // the database is left as it was.
  if (!AdministratorSignIn::signInIfAccounts(context, admin, AccessRules::Action::Restore, input) ||
      !input.finished())
    return 1;
  try {
    // Without --force, the replacement is asked for only if the database is empty (IfEmpty).
    DatabaseRestore::run(
        args.first(), context.location,
        force ? DatabaseRestore::Replace::Always : DatabaseRestore::Replace::IfEmpty);
  } catch (const std::runtime_error& error) {
    context.err << "error: " << QString::fromStdString(error.what()) << '\n';
    return 1;
  }
  context.out << "restored " << args.first() << " to " << context.location.display() << '\n';
  return 0;
}
