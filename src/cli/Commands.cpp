#include "cli/Command.h"

const QList<Command>& commands() {
  static const QList<Command> value = {
      {"init", "init                  create the five tables in an empty database", runInit},
      {"check", "check                 verify tables, columns and the engine's integrity",
       runCheck},
      {"adduser", "adduser NAME          add a staff account (password read without echo)",
       runAddUser},
      {"report", "report --pdf OUT.pdf  write the registration report of every person", runReport},
      {"import", "import FILE.xls       add the persons of the sheet T_PERSON of a workbook",
       runImport},
      {"log", "log [--since DATE] [--user NAME]  print who did what, newest first", runLog},
  };
  return value;
}
