/*
 * Implements the administrator check shared by the CLI commands. takeUser strips --user before a
 * command validates its own arguments. signIn runs on a connection the command already opened,
 * while signInIfAccounts opens its own connections for commands that may face no usable database.
 * A successful signIn records the account and role in Session.
 */
#include "cli/AdministratorSignIn.h"

#include <QDate>

#include "cli/PasswordInput.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Session.h"
#include "users/AccountStore.h"
#include "users/LoginThrottle.h"

namespace AdministratorSignIn {

bool takeUser(CommandContext& context, QStringList& args, QString& user) {
  // Only the first --user counts, and its name may not be empty. For example, [x, --user, ann]
  // becomes [x] with user = ann, while [x, --user] fails.
  const qsizetype at = args.indexOf(QStringLiteral("--user"));
  if (at < 0) return true;
  if (at + 1 >= args.size() || args.at(at + 1).isEmpty()) {
    context.err << "error: --user needs the name of an administrator\n";
    return false;
  }
  user = args.at(at + 1);
  args.remove(at, 2);
  return true;
}

bool signIn(CommandContext& context, const QSqlDatabase& db, const QString& user,
            AccessRules::Action action, PasswordInput& input) {
  const AccountStore accounts(db);
  // Without accounts a login would make the name the first account; adduser does that.
  if (accounts.count() == 0) {
    context.err << "error: the database has no account yet; `adduser NAME` without --user "
                   "creates the first one, an administrator\n";
    return false;
  }
  if (user.isEmpty()) {
    context.err << "error: this command needs --user NAME, naming an administrator\n";
    return false;
  }
  // The password is read only after both checks above pass, so no prompt appears for a database
  // without accounts or without --user.
  const std::optional<QString> password =
      input.existing(QStringLiteral("password of %1").arg(user));
  if (!password) return false;
  switch (accounts.logIn(user, *password, QDate::currentDate())) {
    case AccountStore::Login::Accepted:
      break;
    case AccountStore::Login::Locked:
      context.err << "error: " << LoginThrottle::waitMessage(accounts.secondsLocked(user)) << '\n';
      return false;
    // Every other Login outcome gets the same message, so an unknown name is not told apart from a
    // wrong password.
    default:
      context.err << "error: wrong user name or password\n";
      return false;
  }
  const QString role = accounts.roleOf(user);
  if (!AccessRules::allows(role, action)) {
    context.err << "error: " << AccessRules::kAdministratorsOnly << '\n';
    return false;
  }
  // Session is set only after the role check passes; a refused role leaves Session as it was.
  Session::setAccount(user);
  Session::setRole(role);
  return true;
}

bool signInIfAccounts(CommandContext& context, const QString& user, AccessRules::Action action,
                      PasswordInput& input) {
  const QString probe = QStringLiteral("velmora-cli-sign-in-probe");
  int accounts = 0;
  try {
    // The probe opens read-only, and any DatabaseError leaves accounts at 0, so a missing or
    // unreadable database counts as having no accounts.
    const QSqlDatabase db = Database::open(context.location, probe, Database::Missing::Refuse,
                                           Database::Access::ReadOnly);
    accounts = AccountStore(db).count();
  } catch (const DatabaseError&) {
    // Missing, or none of ours: the command itself says what it makes of that.
  }
  Database::close(probe);
  // A --user given on an empty database still goes on to signIn, which refuses because no account
  // exists.
  if (accounts == 0 && user.isEmpty()) return true;
  const QString connection = QStringLiteral("velmora-cli-sign-in");
  bool signedIn = false;
  try {
    const QSqlDatabase db = Database::open(context.location, connection);
    signedIn = signIn(context, db, user, action, input);
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
  }
  Database::close(connection);
  return signedIn;
}

}  // namespace AdministratorSignIn
