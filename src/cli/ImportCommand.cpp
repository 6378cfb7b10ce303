#include <QFileInfo>

#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "import/ImportError.h"
#include "import/PersonImporter.h"
#include "import/PersonSheet.h"

// Imports the sheet T_PERSON of a workbook; exit 0 only when every row went in.
int runImport(CommandContext& context) {
  if (context.args.size() != 1) {
    context.err << "usage: velmora-cli import FILE.xls\n";
    return 2;
  }
  const QString connection = QStringLiteral("velmora-cli-import");
  try {
    const QString path = context.args.first();
    const QByteArray file = PersonSheet::readFile(path);
    ImportResult result;
    {
      const QSqlDatabase db =
          Database::open(context.location, connection, Database::Missing::Refuse);
      result = PersonImporter::importWorkbook(db, file, QFileInfo(path).fileName());
    }
    Database::close(connection);
    if (result.refusal) {
      context.err << "refused: " << result.refusal->text() << '\n';
      return 1;
    }
    context.out << "imported " << result.imported << " rows\n";
    return 0;
  } catch (const ImportError& error) {
    context.err << "error: " << error.message() << '\n';
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
  }
  return 1;
}
