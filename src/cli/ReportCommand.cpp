#include <QFileInfo>
#include <stdexcept>

#include "cli/Command.h"
#include "cli/OptionValues.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "reports/RegistrationReport.h"
#include "reports/ReportLog.h"

namespace {

// The output file and the range of persons from the options; an error line when one is wrong.
bool readOptions(QStringList args, QString& output, ReportRange& range, QString& error) {
  OptionValues options(std::move(args));
  while (!options.atEnd()) {
    const QString arg = options.next();
    bool ok = true;
    if (arg == QLatin1String("--pdf"))
      ok = options.text(arg, output);
    else if (arg.startsWith(QLatin1String("--pdf=")))
      output = arg.mid(6);
    else if (arg == QLatin1String("--from"))
      ok = options.date(arg, range.registeredFrom);
    else if (arg == QLatin1String("--to"))
      ok = options.date(arg, range.registeredTo);
    else if (arg == QLatin1String("--first"))
      ok = options.key(arg, range.firstKey);
    else if (arg == QLatin1String("--last"))
      ok = options.key(arg, range.lastKey);
    else if (arg == QLatin1String("--issued-only"))
      range.issuedOnly = true;
    else {
      options.setError(QStringLiteral("unexpected argument ") + arg);
      ok = false;
    }
    if (!ok) {
      error = options.error();
      return false;
    }
  }
  if (output.isEmpty()) {
    error = QStringLiteral("report needs --pdf OUT.pdf");
    return false;
  }
  return true;
}

}  // namespace

// Writes the registration report of every person (or of the persons in a range) to a PDF file,
// and records it in the log. The connection is opened for writing before anything is written,
// so a database that cannot take the log's line refuses the report instead of letting it go
// unseen.
int runReport(CommandContext& context) {
  QString output;
  ReportRange range;
  QString error;
  if (!readOptions(context.args, output, range, error)) {
    context.err << "error: " << error << '\n';
    return 2;
  }
  const QString connection = QStringLiteral("velmora-cli-report");
  int pages = 0;
  try {
    QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse);
    RegistrationReport report(db);
    report.setRange(range);
    report.reload();
    pages = report.writePdf(output);
    ReportLog::recordPdf(db, output, range, pages);
    db = QSqlDatabase();
    Database::close(connection);
  } catch (const DatabaseError& failure) {
    context.err << "error: " << failure.message() << '\n';
    return 1;
  } catch (const std::runtime_error& failure) {
    context.err << "error: " << QString::fromStdString(failure.what()) << '\n';
    return 1;
  }
  context.out << "wrote " << pages << " pages to " << QFileInfo(output).filePath() << '\n';
  return 0;
}
