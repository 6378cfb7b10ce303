#include <QFileInfo>
#include <stdexcept>

#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "reports/RegistrationReport.h"

// Writes the registration report of every person to a PDF file.
int runReport(CommandContext& context) {
  QString output;
  QStringList& args = context.args;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--pdf") && i + 1 < args.size())
      output = args[++i];
    else if (args[i].startsWith(QLatin1String("--pdf=")))
      output = args[i].mid(6);
    else {
      context.err << "error: unexpected argument " << args[i] << '\n';
      return 2;
    }
  }
  if (output.isEmpty()) {
    context.err << "error: report needs --pdf OUT.pdf\n";
    return 2;
  }
  const QString connection = QStringLiteral("velmora-cli-report");
  int pages = 0;
  try {
    QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse,
                                     Database::Access::ReadOnly);
    pages = RegistrationReport(db).writePdf(output);
    db = QSqlDatabase();
    Database::close(connection);
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
    return 1;
  } catch (const std::runtime_error& error) {
    context.err << "error: " << QString::fromStdString(error.what()) << '\n';
    return 1;
  }
  context.out << "wrote " << pages << " pages to " << QFileInfo(output).filePath() << '\n';
  return 0;
}
