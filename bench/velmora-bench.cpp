// velmora-bench: measures the work of the performance budget against baselines run
// in the same process run, and prints one table. Each measure group runs in a child process
// of its own (velmora-bench --measure NAME), so memory figures are the group's alone.
#include <QApplication>
#include <QTextStream>

#include "BenchMeasures.h"
#include "BenchTable.h"
#include "PostgresRegister.h"
#include "shell/Fonts.h"

using namespace Bench;

int main(int argc, char* argv[]) {
  qInstallMessageHandler(quiet);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fonts::install();
  const QStringList args = QApplication::arguments();
  if (args.size() == 2 && args.at(1) == QLatin1String("--migrate")) {
    // The migration's line alone.
    BenchTable table;
    QTextStream log(stderr);
    addMigration(table, log);
    QTextStream(stdout) << table.render();
    return table.allHold() ? 0 : 1;
  }
  if (args.size() >= 4 && args.at(1) == QLatin1String("--measure"))
    return runMeasure(args.at(2), args.at(3).toInt());
  if (const auto server = PostgresRegister::server()) return orchestratePostgres(*server);
  return orchestrate();
}
