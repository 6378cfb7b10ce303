#include <QFileInfo>
#include <stdexcept>

#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "reports/RegistrationReport.h"

namespace {

// The output file and the range of persons from the options; an error line when one is wrong.
bool readOptions(QStringList args, QString& output, ReportRange& range, QString& error) {
  const auto valueOf = [&](const QString& option, QString& value) {
    if (args.isEmpty()) {
      error = option + QStringLiteral(" needs a value");
      return false;
    }
    value = args.takeFirst();
    return true;
  };
  const auto dateOf = [&](const QString& option, QDate& date) {
    QString text;
    if (!valueOf(option, text)) return false;
    date = DateText::parse(text);
    if (date.isValid()) return true;
    error = option + QStringLiteral(" needs a date such as 2006-12-8, not ") + text;
    return false;
  };
  const auto keyOf = [&](const QString& option, std::optional<qint64>& key) {
    QString text;
    if (!valueOf(option, text)) return false;
    bool ok = false;
    key = text.toLongLong(&ok);
    if (ok) return true;
    error = option + QStringLiteral(" needs a number (编号), not ") + text;
    return false;
  };
  while (!args.isEmpty()) {
    const QString arg = args.takeFirst();
    bool ok = true;
    if (arg == QLatin1String("--pdf"))
      ok = valueOf(arg, output);
    else if (arg.startsWith(QLatin1String("--pdf=")))
      output = arg.mid(6);
    else if (arg == QLatin1String("--from"))
      ok = dateOf(arg, range.registeredFrom);
    else if (arg == QLatin1String("--to"))
      ok = dateOf(arg, range.registeredTo);
    else if (arg == QLatin1String("--first"))
      ok = keyOf(arg, range.firstKey);
    else if (arg == QLatin1String("--last"))
      ok = keyOf(arg, range.lastKey);
    else if (arg == QLatin1String("--issued-only"))
      range.issuedOnly = true;
    else {
      error = QStringLiteral("unexpected argument ") + arg;
      ok = false;
    }
    if (!ok) return false;
  }
  if (output.isEmpty()) {
    error = QStringLiteral("report needs --pdf OUT.pdf");
    return false;
  }
  return true;
}

}  // namespace

// Writes the registration report of every person (or of the persons in a range) to a PDF file.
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
    QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse,
                                     Database::Access::ReadOnly);
    RegistrationReport report(db);
    report.setRange(range);
    report.reload();
    pages = report.writePdf(output);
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
