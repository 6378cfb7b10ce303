#include "cli/AdministratorSignIn.h"
#include "cli/Command.h"
#include "cli/PasswordInput.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "migrate/MigrationError.h"
#include "migrate/MigrationPlan.h"
#include "migrate/MigrationSummary.h"
#include "migrate/OldRegister.h"
#include "migrate/RegisterMigration.h"

namespace {

// The persons a database already holds, or -1 when there is none to open yet.
qint64 personsPresent(const DatabaseLocation& location) {
  const QString connection = QStringLiteral("velmora-cli-migrate-check");
  qint64 persons = -1;
  try {
    const QSqlDatabase db =
        Database::open(location, connection, Database::Missing::Refuse, Database::Access::ReadOnly);
    persons = RegisterMigration::personsIn(db);
  } catch (const DatabaseError&) {
  }
  Database::close(connection);
  return persons;
}

}  // namespace

// Brings an old program's Access register (.mdb) across into an empty database, or with
// --check lists what that would do and every problem, writing nothing; exit 0 only when every
// row went in (or would).
int runMigrate(CommandContext& context) {
  QStringList args = context.args;
  QString admin;
  if (!AdministratorSignIn::takeUser(context, args, admin)) return 2;
  const bool checkOnly = args.removeAll(QStringLiteral("--check")) > 0;
  const bool force = args.removeAll(QStringLiteral("--force")) > 0;
  if (args.size() != 1 || args.first().startsWith(QStringLiteral("--"))) {
    context.err << "usage: velmora-cli migrate [--check] [--force] [--user ADMIN] OLD.mdb\n";
    return 2;
  }
  // Looking (--check) writes nothing and needs no one's leave.
  PasswordInput input(context.err);
  if (!checkOnly && (!AdministratorSignIn::signInIfAccounts(context, admin,
                                                            AccessRules::Action::Migrate, input) ||
                     !input.finished()))
    return 1;
  const QString connection = QStringLiteral("velmora-cli-migrate");
  try {
    // The old file is read whole before the database is opened: a file that cannot be brought
    // across leaves no trace, not even a new empty database.
    const OldRegister old = OldRegister::readApart(args.first());
    const MigrationPlan plan = MigrationPlan::of(old);
    for (const QString& line : MigrationSummary::findings(plan)) context.out << line << '\n';
    if (checkOnly) {
      const qint64 present = personsPresent(context.location);
      if (present > 0)
        context.out << QStringLiteral(
                           "数据库中已有 %1 名人员：只有加 --force 才会导入（先删除它们）")
                           .arg(present)
                    << '\n';
      context.out << MigrationSummary::checked(plan) << '\n';
      return plan.stops() ? 1 : 0;
    }
    RegisterMigration::Result result;
    {
      const QSqlDatabase db =
          Database::open(context.location, connection, Database::Missing::Create);
      result = RegisterMigration::run(db, plan, force);
    }
    Database::close(connection);
    for (const QString& line : MigrationSummary::done(plan, result)) context.out << line << '\n';
    return 0;
  } catch (const MigrationError& error) {
    context.err << "error: " << error.message() << '\n';
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
  }
  Database::close(connection);
  return 1;
}
