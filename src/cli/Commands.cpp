#include "cli/Command.h"

const QList<Command>& commands() {
  static const QList<Command> value = {
      {"init", "init                  create the five tables in an empty database", runInit},
      {"check", "check                 verify tables, columns and the engine's integrity",
       runCheck},
      {"import", "import FILE.xls       add the persons of the sheet T_PERSON of a workbook",
       runImport},
  };
  return value;
}
