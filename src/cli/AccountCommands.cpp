/*
 * Implements the disable-user, enable-user, reset-password and set-role commands along one shared
 * path. Each run function passes changeAccount a usage text, the count of arguments after NAME,
 * and a lambda. changeAccount takes --user out, checks the argument shape, opens the existing
 * database and signs the administrator in for ManageAccounts. Only then does it call the lambda
 * with an AccountAdministration on that connection. The lambda returns nullopt when password input
 * did not finish, otherwise a Result whose done() decides the exit code.
 */
#include <functional>
#include <optional>

#include "cli/AdministratorSignIn.h"
#include "cli/Command.h"
#include "cli/PasswordInput.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "users/AccountAdministration.h"

namespace {

using Change = std::function<std::optional<AccountAdministration::Result>(
    const AccountAdministration&, const QStringList& args, PasswordInput& input)>;

// One change to one account, by an administrator named with --user: `usage` when the
// arguments are not NAME plus `extra` more.
int changeAccount(CommandContext& context, const char* usage, qsizetype extra,
                  const Change& change) {
  // A copy, because takeUser removes --user and its name from the list it is given.
  QStringList args = context.args;
  QString admin;
  // Exit code 2 marks a usage problem, 1 any other failure, 0 success.
  if (!AdministratorSignIn::takeUser(context, args, admin)) return 2;
  // Exactly NAME plus `extra` values must remain, and a first value starting with -- is a leftover
  // option rather than a name. For example, set-role has extra 1, so it needs two values: NAME and
  // the role.
  if (args.size() != 1 + extra || args.first().isEmpty() ||
      args.first().startsWith(QStringLiteral("--"))) {
    context.err << "usage: velmora-cli " << usage << '\n';
    return 2;
  }
  const QString connection = QStringLiteral("velmora-cli-account");
  // Stays 1 unless a Result reports done. A refused sign-in, a nullopt from the lambda and every
  // caught exception all end with 1.
  int code = 1;
  try {
    const QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse);
    PasswordInput input(context.err);
    if (AdministratorSignIn::signIn(context, db, admin, AccessRules::Action::ManageAccounts,
                                    input)) {
      // A nullopt prints nothing here and leaves the code at 1; a Result that is not done prints
      // its message as an error.
      const std::optional<AccountAdministration::Result> result =
          change(AccountAdministration(db), args, input);
      if (result && result->done()) {
        context.out << result->message << '\n';
        code = 0;
      } else if (result) {
        context.err << "error: " << result->message << '\n';
      }
    }
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
  } catch (const std::exception& error) {
    context.err << "error: " << error.what() << '\n';
  }
  // Reached after the try on success and after each caught exception, so the named connection is
  // closed in every case that returns normally.
  Database::close(connection);
  return code;
}

}  // namespace

int runDisableUser(CommandContext& context) {
  return changeAccount(context, "disable-user NAME --user ADMIN", 0,
                       [](const AccountAdministration& accounts, const QStringList& args,
                          PasswordInput& input) -> std::optional<AccountAdministration::Result> {
                         // The account is changed only when input.finished() holds; otherwise the
                         // lambda returns nullopt.
                         if (!input.finished()) return std::nullopt;
                         return accounts.setDisabled(args.first(), true);
                       });
}

int runEnableUser(CommandContext& context) {
  return changeAccount(context, "enable-user NAME --user ADMIN", 0,
                       [](const AccountAdministration& accounts, const QStringList& args,
                          PasswordInput& input) -> std::optional<AccountAdministration::Result> {
                         if (!input.finished()) return std::nullopt;
                         return accounts.setDisabled(args.first(), false);
                       });
}

int runResetPassword(CommandContext& context) {
  return changeAccount(context, "reset-password NAME --user ADMIN", 0,
                       [](const AccountAdministration& accounts, const QStringList& args,
                          PasswordInput& input) -> std::optional<AccountAdministration::Result> {
                         // The new password is read from the same PasswordInput as the
                         // administrator's. The reset runs only when a password came back and
                         // finished() holds.
                         const std::optional<QString> password =
                             input.fresh(QStringLiteral("new password of %1").arg(args.first()));
                         if (!password || !input.finished()) return std::nullopt;
                         return accounts.resetPassword(args.first(), *password);
                       });
}

int runSetRole(CommandContext& context) {
  return changeAccount(context, "set-role NAME 管理员|办事员 --user ADMIN", 1,
                       [](const AccountAdministration& accounts, const QStringList& args,
                          PasswordInput& input) -> std::optional<AccountAdministration::Result> {
                         if (!input.finished()) return std::nullopt;
                         // args.at(1) is the role text exactly as typed; setRole's Result decides
                         // whether it is accepted.
                         return accounts.setRole(args.first(), args.at(1));
                       });
}
