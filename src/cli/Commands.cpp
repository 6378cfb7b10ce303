/*
 * Holds the table of velmora-cli's sixteen commands, one entry for each run function the header
 * declares, each pairing the command's name with its usage text and the function that runs it with
 * a CommandContext. The list's order is the order the usage text shows. Every name and usage
 * points at a string literal, so the entries own nothing and stay valid for the whole run.
 */
#include "cli/Command.h"

// A function-local static: the list is built once, on the first call, and every later call returns
// a reference to that same list.
const QList<Command>& commands() {
  // Each usage is one C string joined from adjacent literals. Its first line is the synopsis, and
  // each further line of description starts with the same run of spaces so the descriptions line
  // up in one column. A new line of text therefore needs its own "\n" and that indent. The short
  // synopses of import and backup keep their description on the synopsis line instead.
  static const QList<Command> value = {
      {"init",
       "init [--owner NAME] [--desks NAME]\n"
       "                        create the five tables in an empty database; on PostgreSQL\n"
       "                        they belong to the role NAME (velmora_owner) and the desks'\n"
       "                        role (velmora_desks) may only read and add to the log",
       runInit},
      {"check",
       "check [--repair-counts]\n"
       "                        verify tables, columns, the engine's integrity, the kept\n"
       "                        statistics against the register and the log's chain;\n"
       "                        --repair-counts first counts the kept statistics anew",
       runCheck},
      {"adduser",
       "adduser NAME [--admin] [--user ADMIN]\n"
       "                        add a staff account, a clerk unless --admin (password read\n"
       "                        without echo); the first account needs no --user and is an\n"
       "                        administrator",
       runAddUser},
      {"disable-user",
       "disable-user NAME --user ADMIN\n"
       "                        disable an account (accounts are never deleted)",
       runDisableUser},
      {"enable-user",
       "enable-user NAME --user ADMIN\n"
       "                        enable a disabled account again",
       runEnableUser},
      {"reset-password",
       "reset-password NAME --user ADMIN\n"
       "                        give an account a new password",
       runResetPassword},
      {"set-role",
       "set-role NAME 管理员|办事员 --user ADMIN\n"
       "                        make an account an administrator or a clerk",
       runSetRole},
      {"report",
       "report --pdf OUT.pdf [--from DATE] [--to DATE] [--first N] [--last N] [--issued-only]\n"
       "                        write the registration report of every person, or of those\n"
       "                        registered from/to DATE, with 编号 from N to N, or with a\n"
       "                        certificate issued (bounds included)",
       runReport},
      {"import",
       "import [--check] FILE add the persons of an .xls/.xlsx/.csv file (sheet T_PERSON)",
       runImport},
      {"backup", "backup OUT            write a consistent copy while others keep working",
       runBackup},
      {"restore",
       "restore IN [--force] [--user ADMIN]\n"
       "                        put a checked backup in place of the database",
       runRestore},
      {"stats",
       "stats [--by GROUPING] [--from DAY] [--to DAY]\n"
       "                        count the persons registered (from DAY to DAY, both included)\n"
       "                        and the certificates issued to them, by GROUPING: type\n"
       "                        (default), registered, issued-month, district, sex, age,\n"
       "                        title or issued",
       runStats},
      {"export",
       "export OUT.xlsx|OUT.csv [--name TEXT] [--exact] [--title TEXT] [--issued 是|否]\n"
       "        [--from DATE] [--to DATE]\n"
       "                        write the persons to a workbook the import reads (every\n"
       "                        person, or those the query window's criteria select: name and\n"
       "                        title containing TEXT, whole with --exact; registered from/to\n"
       "                        DATE such as 2006-12-8, both days included)",
       runExport},
      {"log",
       "log [--since DATE] [--user NAME] [--kind ACTION]\n"
       "                        print who did what, newest first; ACTION is one kind of\n"
       "                        line, as the log window lists them (导出, 备份, 登录失败, ...)",
       runLog},
      {"migrate",
       "migrate [--check] [--force] [--user ADMIN] OLD.mdb\n"
       "                        bring the old program's Access register across (persons,\n"
       "                        titles, certificate types, certificates, accounts) into an\n"
       "                        empty database, every row or none; --check lists what would\n"
       "                        be done and every problem, writing nothing",
       runMigrate},
      {"upgrade-rights",
       "upgrade-rights [--owner NAME] [--desks NAME]\n"
       "                        PostgreSQL, as a superuser: give an existing register to its\n"
       "                        owner role and the desks' role the rights init gives",
       runUpgradeRights},
  };
  // The reference stays valid for the program's lifetime because the list is static.
  return value;
}
