#pragma once

#include <QString>

// Who is working: the account signed in at the login window, or for the command line the
// system user who runs it. Every change written to the log names this account; what it may
// do follows from its role (AccountRoles), which src/users decides on.
namespace Session {

void setAccount(const QString& name);
// The account; empty before anyone signed in.
QString account();

void setRole(const QString& role);
// The signed-in account's role; empty before anyone signed in (and then nothing beyond the
// daily work is allowed).
QString role();

}  // namespace Session
