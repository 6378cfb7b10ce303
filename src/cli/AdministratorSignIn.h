#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

#include "cli/Command.h"
#include "users/AccessRules.h"

class PasswordInput;

// Commands only administrators may run (accounts, restore, migration) name one with
// `--user NAME`; the password is read as adduser reads one and checked as a login is, wrong
// passwords counting towards the name's lock. The command's log lines then name that account.
namespace AdministratorSignIn {

// Takes "--user NAME" out of the arguments; empty when absent. False (and said) when --user
// has no name after it.
bool takeUser(CommandContext& context, QStringList& args, QString& user);
// Signs in `user` on an open database for `action`: true when the account's password is right
// and its role allows the action. False, with the reason on the error stream, otherwise.
bool signIn(CommandContext& context, const QSqlDatabase& db, const QString& user,
            AccessRules::Action action, PasswordInput& input);
// For a command that replaces the database (restore, migrate): a database that cannot be
// opened or holds no account yet has no one to ask, and the command may go on without --user.
// Otherwise as signIn, on a connection of its own.
bool signInIfAccounts(CommandContext& context, const QString& user, AccessRules::Action action,
                      PasswordInput& input);

}  // namespace AdministratorSignIn
