#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "import/ImportCheck.h"
#include "import/ImportError.h"
#include "import/PersonImporter.h"
#include "import/WorkbookFile.h"

namespace {

// Lists what an import of the file would meet, writing nothing; exit 0 only without problems.
int check(CommandContext& context, const QSqlDatabase& db, const WorkbookFile& file) {
  const ImportCheckReport report = ImportCheck(db).run(file);
  for (const ImportProblem& problem : report.problems) context.out << problem.text() << '\n';
  context.out << report.summary() << '\n';
  return report.stopsImport() ? 1 : 0;
}

}  // namespace

// Imports the sheet T_PERSON of a workbook (or the rows of a .csv file); exit 0 only when
// every row went in.
int runImport(CommandContext& context) {
  QStringList args = context.args;
  const bool checkOnly = args.removeAll(QStringLiteral("--check")) > 0;
  if (args.size() != 1) {
    context.err << "usage: velmora-cli import [--check] FILE.xls|FILE.xlsx|FILE.csv\n";
    return 2;
  }
  const QString connection = QStringLiteral("velmora-cli-import");
  try {
    const QString path = args.first();
    const WorkbookFile file = WorkbookFile::open(path);
    ImportResult result;
    int checked = 0;
    bool saidWaiting = false;
    {
      const QSqlDatabase db =
          Database::open(context.location, connection, Database::Missing::Refuse);
      if (checkOnly)
        checked = check(context, db, file);
      else
        result = PersonImporter::importWorkbook(db, file, {}, [&](bool waits) {
          // Said once, at once: an import that only waits looks like one that hangs.
          if (waits == saidWaiting) return;
          saidWaiting = waits;
          context.err << (waits ? "another import is running on this database; waiting for it "
                                  "to finish\n"
                                : "the other import has finished; importing\n");
          context.err.flush();
        });
    }
    Database::close(connection);
    if (checkOnly) return checked;
    if (result.refusal) {
      context.err << "refused: " << result.refusal->text() << '\n';
      return 1;
    }
    context.out << "imported " << result.imported << " rows";
    if (result.skipped > 0)
      context.out << ", skipped " << result.skipped << " rows already in the register";
    context.out << '\n';
    return 0;
  } catch (const ImportError& error) {
    context.err << "error: " << error.message() << '\n';
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
  }
  return 1;
}
