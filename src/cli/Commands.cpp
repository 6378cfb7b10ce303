#include "cli/Command.h"

const QList<Command>& commands() {
  static const QList<Command> value = {
      {"init", "init                  create the five tables in an empty database", runInit},
      {"check", "check                 verify tables, columns and the engine's integrity",
       runCheck},
      {"adduser", "adduser NAME          add a staff account (password read without echo)",
       runAddUser},
      {"report", "report --pdf OUT.pdf  write the registration report of every person", runReport},
      {"import",
       "import [--check] FILE add the persons of an .xls/.xlsx/.csv file (sheet T_PERSON)",
       runImport},
  };
  return value;
}
