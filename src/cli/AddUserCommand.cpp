/*
 * Parses NAME, --admin and --user, opens the existing database, and takes one of two paths. With
 * no --user and no accounts, the name is added directly through AccountStore. Otherwise an
 * administrator must sign in first, and the account is added through AccountAdministration. Both
 * paths end in one AccountAdministration::Result: done() gives exit code 0, and otherwise its
 * message is printed as an error.
 */
#include <QDate>
#include <optional>

#include "cli/AdministratorSignIn.h"
#include "cli/Command.h"
#include "cli/PasswordInput.h"
#include "data/AccountRoles.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "users/AccountAdministration.h"
#include "users/AccountStore.h"
#include "users/PasswordRules.h"

// Adds a staff account as the add user window does; the password never appears on screen.
// The first account of a database needs no one's leave and is an administrator; every later
// one is added by an administrator named with --user (whose password is read first).
int runAddUser(CommandContext& context) {
  QStringList args = context.args;
  QString admin;
  if (!AdministratorSignIn::takeUser(context, args, admin)) return 2;
  // removeAll drops every --admin wherever it stands, so a repeated flag counts once and is never
  // taken for NAME.
  const bool asAdministrator = args.removeAll(QStringLiteral("--admin")) > 0;
  if (args.size() != 1 || args.first().startsWith(QStringLiteral("--"))) {
    context.err << "usage: velmora-cli adduser NAME [--admin] [--user ADMIN]\n";
    return 2;
  }
  const QString name = args.first();
  // An empty name passes the usage check, because it does not start with --. It is refused here
  // with exit 1, not 2.
  if (name.isEmpty()) {
    context.err << "error: the user name is empty\n";
    return 1;
  }
  const QString role = asAdministrator ? AccountRoles::kAdministrator : AccountRoles::kClerk;

  const QString connection = QStringLiteral("velmora-cli-adduser");
  int code = 1;
  try {
    const QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse);
    const AccountStore accounts(db);
    PasswordInput input(context.err);
    // The first-account path needs both no --user and an empty account table. An --user on an
    // empty database goes to signIn, which refuses because no account exists.
    const bool first = admin.isEmpty() && accounts.count() == 0;
    if (first || AdministratorSignIn::signIn(context, db, admin,
                                             AccessRules::Action::ManageAccounts, input)) {
      const std::optional<QString> password =
          input.fresh(QStringLiteral("password of %1").arg(name));
      if (password && input.finished()) {
        AccountAdministration::Result result;
        if (first) {
          // The first account skips AccountAdministration. AccountStore's three outcomes are
          // mapped onto a Result here, with NameTaken and WeakPassword each given a message.
          switch (accounts.add(name, *password, QDate::currentDate(), role)) {
            case AccountStore::Added::Added:
              break;
            case AccountStore::Added::NameTaken:
              result = {AccountAdministration::Outcome::NameTaken,
                        QStringLiteral("a user named %1 exists already").arg(name)};
              break;
            case AccountStore::Added::WeakPassword:
              result = {AccountAdministration::Outcome::WeakPassword,
                        PasswordRules::problem(name, *password)};
              break;
          }
        } else {
          result = AccountAdministration(db).add(name, *password, role, QDate::currentDate());
          // The NameTaken message is replaced so both paths print the same wording.
          if (result.outcome == AccountAdministration::Outcome::NameTaken)
            result.message = QStringLiteral("a user named %1 exists already").arg(name);
        }
        if (result.done()) {
          // The first account is reported as kAdministrator; a later one is reported with the role
          // --admin chose.
          context.out << "added user " << name << " ("
                      << (first ? AccountRoles::kAdministrator : role) << ") to "
                      << context.location.display() << '\n';
          code = 0;
        } else {
          context.err << "error: " << result.message << '\n';
        }
      }
    }
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
  } catch (const std::exception& error) {
    context.err << "error: " << error.what() << '\n';
  }
  Database::close(connection);
  return code;
}
