#pragma once

#include <QString>

// Who is working: the account signed in at the login window, or for the command line the
// system user who runs it. Every change written to the log names this account.
namespace Session {

void setAccount(const QString& name);
// The account; empty before anyone signed in.
QString account();

}  // namespace Session
