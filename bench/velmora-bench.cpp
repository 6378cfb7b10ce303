// velmora-bench: measures the work of DESIGN.md's performance budget against baselines run
// in the same process run, and prints one table. Each measure group runs in a child process
// of its own (velmora-bench --measure NAME), so memory figures are the group's alone.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <cstdio>

#include "BenchTable.h"
#include "Measure.h"
#include "RegisterGenerator.h"
#include "data/Database.h"
#include "data/KeysetTableModel.h"
#include "data/SqlQuery.h"
#include "persons/PersonStore.h"
#include "shell/Fonts.h"

namespace {

using Results = QHash<QString, double>;

QString dataDir() { return QStringLiteral(VELMORA_BUILD_DIR "/bench-data"); }

QString registerPath(int persons) {
  return dataDir() + QStringLiteral("/register-%1.db").arg(persons);
}

void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg || qEnvironmentVariableIsSet("VELMORA_DEBUG"))
    fprintf(stderr, "%s\n", qPrintable(message));
}

QSqlDatabase openRegister(int persons, const QString& connection) {
  DatabaseLocation location;
  location.path = registerPath(persons);
  return Database::open(location, connection, Database::Missing::Create);
}

// Generates the register once; later runs reuse the file.
void ensureRegister(int persons, QTextStream& log) {
  if (QFileInfo::exists(registerPath(persons))) return;
  QDir().mkpath(dataDir());
  const QString partial = registerPath(persons) + QStringLiteral(".part");
  QFile::remove(partial);
  log << "generating " << persons << " persons..." << Qt::endl;
  const double ms = Measure::once([&] {
    DatabaseLocation location;
    location.path = partial;
    QSqlDatabase db = Database::open(location, QStringLiteral("generate"), Database::Missing::Create);
    RegisterGenerator generator;
    generator.fill(db, persons);
    Sql::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    Sql::exec(db, QStringLiteral("ANALYZE"));
    db = QSqlDatabase();
    Database::close(QStringLiteral("generate"));
  });
  QFile::rename(partial, registerPath(persons));
  log << "  done in " << ms / 1000 << " s" << Qt::endl;
}

QVector<KeysetTableModel::Column> personColumns() {
  using D = KeysetTableModel::Display;
  return {{QStringLiteral("编号"), QStringLiteral("编号")},
          {QStringLiteral("人员姓名"), QStringLiteral("人员姓名")},
          {QStringLiteral("人员性别"), QStringLiteral("人员性别")},
          {QStringLiteral("出生年月"), QStringLiteral("出生年月"), D::Date},
          {QStringLiteral("前工作单位"), QStringLiteral("前工作单位")},
          {QStringLiteral("人员职称"), QStringLiteral("人员职称")},
          {QStringLiteral("下岗时间"), QStringLiteral("下岗时间"), D::Date},
          {QStringLiteral("家庭电话"), QStringLiteral("家庭电话")},
          {QStringLiteral("证件类型"), QStringLiteral("证件类型")},
          {QStringLiteral("证件号码"), QStringLiteral("证件号码")},
          {QStringLiteral("是否办理"), QStringLiteral("是否办理"), D::Flag}};
}

// --- measure groups (child processes) ---------------------------------------------------

Results measureGrid(int persons) {
  Results results;
  QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  KeysetTableModel model;
  QTableView view;
  view.resize(1000, 600);
  results[QStringLiteral("first_ms")] = Measure::once([&] {
    model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), personColumns());
    model.refresh();
    view.setModel(&model);
    view.show();
    view.viewport()->repaint();
  });
  results[QStringLiteral("last_ms")] = Measure::once([&] {
    view.scrollToBottom();
    view.viewport()->repaint();
  });
  results[QStringLiteral("last_key")] = model.keyAt(model.rowCount() - 1).toDouble();
  results[QStringLiteral("rss_mib")] = Measure::residentMiB();
  return results;
}

Results measureLookup(int persons) {
  Results results;
  QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  PersonStore store(db);
  QStringList numbers;
  QSqlQuery sample = Sql::exec(db, QStringLiteral("SELECT 证件号码 FROM t_person WHERE 编号 % 9973 = 0"));
  while (sample.next()) numbers << sample.value(0).toString();
  int i = 0;
  results[QStringLiteral("lookup_ms")] =
      Measure::median(51, [&] { store.findByIdNumber(numbers.at(i++ % numbers.size())); });
  return results;
}

Results measureSearch(int persons) {
  Results results;
  QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  const QList<QPair<QString, QString>> searches = {
      {QStringLiteral("sub1"), QStringLiteral("%华%")},
      {QStringLiteral("sub2"), QStringLiteral("%建国%")},
      {QStringLiteral("sub3"), QStringLiteral("%王建国%")}};
  KeysetTableModel model;
  for (const auto& search : searches) {
    results[search.first + QStringLiteral("_ms")] = Measure::median(5, [&] {
      model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), personColumns(),
                      QStringLiteral("人员姓名 LIKE ? ESCAPE '\\'"), {search.second});
      model.refresh();
      model.keyAt(0);
    });
  }
  results[QStringLiteral("exact_ms")] = Measure::median(5, [&] {
    model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), personColumns(),
                    QStringLiteral("人员姓名 = ?"), {QStringLiteral("王建国")});
    model.refresh();
    model.keyAt(0);
  });
  return results;
}

int runMeasure(const QString& name, int persons) {
  Results results;
  if (name == QLatin1String("grid"))
    results = measureGrid(persons);
  else if (name == QLatin1String("lookup"))
    results = measureLookup(persons);
  else if (name == QLatin1String("search"))
    results = measureSearch(persons);
  else
    return 2;
  QTextStream out(stdout);
  for (auto it = results.cbegin(); it != results.cend(); ++it)
    out << it.key() << '=' << it.value() << '\n';
  return 0;
}

// --- orchestration ----------------------------------------------------------------------

Results child(const QString& name, int persons) {
  QProcess process;
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), name, QString::number(persons)});
  process.waitForFinished(-1);
  Results results;
  const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const qsizetype at = line.indexOf(QLatin1Char('='));
    if (at > 0) results[line.left(at)] = line.mid(at + 1).toDouble();
  }
  if (results.isEmpty())
    fprintf(stderr, "measure %s failed: %s\n", qPrintable(name),
            process.readAllStandardError().constData());
  return results;
}

double sqliteShell(int persons, const QString& statement) {
  return Measure::command(QStringLiteral("sqlite3"), {registerPath(persons), statement}, 3);
}

int orchestrate() {
  QTextStream log(stderr);
  const int million = qEnvironmentVariableIntValue("VELMORA_BENCH_PERSONS") > 0
                          ? qEnvironmentVariableIntValue("VELMORA_BENCH_PERSONS")
                          : 1000000;
  for (int persons : {10000, 100000, million}) ensureRegister(persons, log);
  BenchTable table;
  const QString at = QStringLiteral(" (%1 persons)").arg(million);

  const Results grid = child(QStringLiteral("grid"), million);
  const double emptyShell = Measure::command(QStringLiteral("sqlite3"), {QStringLiteral(":memory:"), QStringLiteral("select 1")}, 5);
  table.add({QStringLiteral("person grid: first rows shown") + at, grid.value(QStringLiteral("first_ms")),
             QStringLiteral("ms"), sqliteShell(million, QStringLiteral("select count(*) from t_person")),
             QStringLiteral("sqlite3 count(*)"), QStringLiteral("< 100 ms"),
             grid.value(QStringLiteral("first_ms")) < 100});
  table.add({QStringLiteral("person grid: jump to last row") + at, grid.value(QStringLiteral("last_ms")),
             QStringLiteral("ms"), -1, {}, QStringLiteral("< 16 ms (one frame)"),
             grid.value(QStringLiteral("last_ms")) < 16});
  table.add({QStringLiteral("person grid: resident memory") + at, grid.value(QStringLiteral("rss_mib")),
             QStringLiteral("MiB"), -1, {}, QStringLiteral("< 150 MiB"),
             grid.value(QStringLiteral("rss_mib")) < 150});

  const Results search = child(QStringLiteral("search"), million);
  const QList<std::tuple<QString, QString, QString, double>> searches = {
      {QStringLiteral("sub1"), QStringLiteral("name substring, 1 character"), QStringLiteral("%华%"), 150},
      {QStringLiteral("sub2"), QStringLiteral("name substring, 2 characters"), QStringLiteral("%建国%"), 150},
      {QStringLiteral("sub3"), QStringLiteral("name substring, 3 characters"), QStringLiteral("%王建国%"), 20},
  };
  for (const auto& [key, label, pattern, budget] : searches) {
    const double value = search.value(key + QStringLiteral("_ms"));
    table.add({label + at, value, QStringLiteral("ms"),
               sqliteShell(million, QStringLiteral("select count(*) from t_person where 人员姓名 like '%1'").arg(pattern)) - emptyShell,
               QStringLiteral("sqlite3 shell"), QStringLiteral("< %1 ms").arg(budget), value < budget});
  }
  const double exact = search.value(QStringLiteral("exact_ms"));
  table.add({QStringLiteral("name exact") + at, exact, QStringLiteral("ms"),
             sqliteShell(million, QStringLiteral("select count(*) from t_person where 人员姓名 = '王建国'")) - emptyShell,
             QStringLiteral("sqlite3 shell"), QStringLiteral("< 20 ms"), exact < 20});

  const Results lookup = child(QStringLiteral("lookup"), million);
  const double lookupMs = lookup.value(QStringLiteral("lookup_ms"));
  table.add({QStringLiteral("identity-number look-up") + at, lookupMs, QStringLiteral("ms"), -1, {},
             QStringLiteral("< 1 ms"), lookupMs < 1});

  QTextStream out(stdout);
  out << '\n' << table.render();
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  qInstallMessageHandler(quiet);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fonts::install();
  const QStringList args = QApplication::arguments();
  if (args.size() >= 4 && args.at(1) == QLatin1String("--measure"))
    return runMeasure(args.at(2), args.at(3).toInt());
  return orchestrate();
}
