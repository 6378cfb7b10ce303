#include <QFileInfo>
#include <stdexcept>

#include "cli/Command.h"
#include "cli/OptionValues.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/NameGrams.h"
#include "data/ShortNameIndex.h"
#include "exporting/ExportLog.h"
#include "exporting/PersonExport.h"
#include "query/PersonQueryBuilder.h"

namespace {

// The query window's criteria from the options; an error line when one is wrong.
bool readCriteria(QStringList args, PersonCriteria& criteria, QString& output, QString& error) {
  criteria.substring = true;
  OptionValues options(std::move(args));
  while (!options.atEnd()) {
    const QString arg = options.next();
    bool ok = true;
    if (arg == QLatin1String("--name"))
      ok = options.text(arg, criteria.name);
    else if (arg == QLatin1String("--title"))
      ok = options.text(arg, criteria.title);
    else if (arg == QLatin1String("--exact"))
      criteria.substring = false;
    else if (arg == QLatin1String("--issued")) {
      ok = options.text(arg, criteria.issueState);
      if (ok && criteria.issueState != QStringLiteral("是") &&
          criteria.issueState != QStringLiteral("否")) {
        options.setError(QStringLiteral("--issued needs 是 or 否"));
        ok = false;
      }
    } else if (arg == QLatin1String("--from"))
      ok = options.date(arg, criteria.registeredFrom);
    else if (arg == QLatin1String("--to"))
      ok = options.date(arg, criteria.registeredTo);
    else if (arg.startsWith(QLatin1String("--")) || !output.isEmpty()) {
      options.setError(QStringLiteral("unexpected argument ") + arg);
      ok = false;
    } else
      output = arg;
    if (!ok) {
      error = options.error();
      return false;
    }
  }
  if (output.isEmpty() || !TableExport::formatOf(output)) {
    error = QStringLiteral("export needs OUT.xlsx or OUT.csv");
    return false;
  }
  return true;
}

}  // namespace

// Writes the persons the criteria select (every person without any) to .xlsx or .csv, and
// records it in the log. The connection is opened for writing before anything is written, so a
// database that cannot take the log's line refuses the export instead of letting it go unseen.
int runExport(CommandContext& context) {
  PersonCriteria criteria;
  QString output;
  QString error;
  if (!readCriteria(context.args, criteria, output, error)) {
    context.err << "error: " << error << '\n';
    return 2;
  }
  const QString connection = QStringLiteral("velmora-cli-export");
  std::optional<qint64> written;
  try {
    QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse);
    const PersonQueryBuilder::Condition condition =
        PersonQueryBuilder::build(criteria, NameGrams::index(db), ShortNameIndex::of(db));
    written = PersonExport::write(db, output, condition.where, condition.values);
    ExportLog::record(db, output, condition.words, written.value_or(0));
    db = QSqlDatabase();
    Database::close(connection);
  } catch (const DatabaseError& failure) {
    context.err << "error: " << failure.message() << '\n';
    return 1;
  } catch (const std::runtime_error& failure) {
    context.err << "error: " << QString::fromStdString(failure.what()) << '\n';
    return 1;
  }
  context.out << "exported " << written.value_or(0) << " persons to "
              << QFileInfo(output).filePath() << '\n';
  return 0;
}
