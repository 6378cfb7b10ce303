#pragma once

#include <QStringList>
#include <QTextStream>

#include "data/DatabaseLocation.h"

// What one velmora-cli command gets: its own arguments (the command name and --database
// already taken out), where the database is, and the two output streams.
struct CommandContext {
  QStringList args;
  DatabaseLocation location;
  QTextStream& out;
  QTextStream& err;
};

using CommandFunction = int (*)(CommandContext&);

struct Command {
  const char* name;
  const char* usage;
  CommandFunction run;
};

// Every command, in the order the usage text lists them.
const QList<Command>& commands();

int runInit(CommandContext& context);
int runCheck(CommandContext& context);
int runAddUser(CommandContext& context);
int runDisableUser(CommandContext& context);
int runEnableUser(CommandContext& context);
int runResetPassword(CommandContext& context);
int runSetRole(CommandContext& context);
int runReport(CommandContext& context);
int runImport(CommandContext& context);
int runBackup(CommandContext& context);
int runRestore(CommandContext& context);
int runStats(CommandContext& context);
int runExport(CommandContext& context);
int runLog(CommandContext& context);
int runMigrate(CommandContext& context);
int runUpgradeRights(CommandContext& context);
