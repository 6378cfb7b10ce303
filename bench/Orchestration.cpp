// Runs each measure group in a child process and gathers the lines of the table.
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include "BenchMeasures.h"
#include "BenchTable.h"
#include "Measure.h"
#include "PostgresRegister.h"
#include "RegisterGenerator.h"
#include "XlsxBenchWorkbook.h"
#include "data/Database.h"
#include "data/DateText.h"
#include "data/IdentityNumber.h"
#include "data/KeyBlocks.h"
#include "data/KeysetTableModel.h"
#include "data/NameGrams.h"
#include "data/RegisterCounts.h"
#include "data/RoundTripCount.h"
#include "data/Schema.h"
#include "data/ShortNameIndex.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "exporting/PersonExport.h"
#include "import/HostileXlsx.h"
#include "import/ImportError.h"
#include "import/PersonImporter.h"
#include "import/PersonSheet.h"
#include "issuing/CertificateIssuer.h"
#include "persons/FrmPersonManage.h"
#include "persons/PersonStore.h"
#include "query/FrmBookQuery.h"
#include "query/PersonQueryBuilder.h"
#include "reports/DataReport1.h"
#include "reports/RegistrationReport.h"
#include "shell/Fonts.h"
#include "shell/GridView.h"
#include "shell/OptionalDateEdit.h"
#include "shell/WindowRegistry.h"
#include "statistics/StatisticsQuery.h"

namespace Bench {

// --- start-up -------------------------------------------------------------------------------

int showEmptyWindow() {
  // The window exists only so the event loop has something shown; the zero-delay timer fires on
  // the first loop pass and exits with 0, so the process's wall time covers Qt start-up and one
  // show.
  QWidget window;
  window.show();
  QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
  return QApplication::exec();
}

// Dispatches the group named on the command line to its measure function. The empty window returns
// straight from the event loop without printing anything. An unknown name returns 2 with no
// output, which child then reports as a failed measure.
int runMeasure(const QString& name, int persons) {
  Results results;
  if (name == QLatin1String("grid"))
    results = measureGrid(persons, false);
  else if (name == QLatin1String("querygrid"))
    results = measureGrid(persons, true);
  else if (name == QLatin1String("import"))
    results = measureImport(persons);
  else if (name == QLatin1String("xlsximport"))
    results = measureXlsxImport(persons);
  else if (name == QLatin1String("hostileimport"))
    results = measureHostileXlsxImport();
  else if (name == QLatin1String("report"))
    results = measureReport(persons);
  else if (name == QLatin1String("emptywindow"))
    return showEmptyWindow();
  else if (name == QLatin1String("lookup"))
    results = measureLookup(persons);
  else if (name == QLatin1String("search"))
    results = measureSearch(persons);
  else if (name == QLatin1String("listsearch"))
    results = measureListSearch(persons);
  else if (name == QLatin1String("statistics"))
    results = measureStatistics(persons);
  else if (name == QLatin1String("export"))
    results = measureExport(persons);
  else if (name == QLatin1String("desks"))
    results = measureDesks(persons);
  else
    return 2;
  // Each result is printed as key=value on its own line, with 17 significant digits so a double
  // comes back unchanged after child parses the text; for example lookup_ms=0.42 is split at its
  // first '='.
  QTextStream out(stdout);
  for (auto it = results.cbegin(); it != results.cend(); ++it)
    out << it.key() << '=' << QString::number(it.value(), 'g', 17) << '\n';
  return 0;
}

// --- orchestration ----------------------------------------------------------------------

Results child(const QString& name, int persons) {
  // Re-runs this same executable with --measure, the group name and the count, so each group gets
  // a fresh process and per-process figures such as rss_mib and peak_mib belong to that group
  // alone.
  QProcess process;
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), name, QString::number(persons)});
  // Waits with no time-out, so a group that never ends holds up every group after it.
  process.waitForFinished(-1);
  Results results;
  const QStringList lines =
      QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    // at > 0 drops lines with no '=' (index -1) and lines that start with '=' (index 0), so stray
    // output without a key is ignored.
    const qsizetype at = line.indexOf(QLatin1Char('='));
    if (at > 0) results[line.left(at)] = line.mid(at + 1).toDouble();
  }
  // An empty result is the only sign of failure; the child's stderr is shown, and callers then
  // read missing keys as -1 through value(key, -1) or as 0 through value(key).
  if (results.isEmpty())
    fprintf(stderr, "measure %s failed: %s\n", qPrintable(name),
            process.readAllStandardError().constData());
  return results;
}

// The lines of the statistics: each grouping over the whole register (beside the register
// counted without the kept counts), one year, and days inside months.
void addStatistics(BenchTable& table, const Results& statistics, const QString& at) {
  // The certificate count reported by the statistics child goes into every line's label after at;
  // for example at ", 1000000 persons" gives ", 1000000 persons, 52000 certificates".
  const QString certificates = QStringLiteral("%1, %2 certificates")
                                   .arg(at)
                                   .arg(statistics.value(QStringLiteral("certificates")));
  // For each grouping key k the child reports k_ms, k_year_ms and k_days_ms, and also
  // k_register_ms for the whole register.
  const std::pair<QString, QString> spans[] = {
      {QStringLiteral("_ms"), QStringLiteral("all")},
      {QStringLiteral("_year_ms"), QStringLiteral("registered in one year")},
      {QStringLiteral("_days_ms"), QStringLiteral("registered 2015-3-17 to 2016-8-9")}};
  for (Grouping grouping : Groupings::all()) {
    const QString key = Groupings::key(grouping);
    for (const auto& [suffix, span] : spans) {
      // A missing key reads as -1, which fails the ms >= 0 test, so an absent measure cannot pass
      // the 300 ms goal.
      const double ms = statistics.value(key + suffix, -1);
      // Only the whole-register line carries a baseline, the time of the register counting itself;
      // the year and day lines pass -1 and an empty baseline name.
      const bool all = suffix == QLatin1String("_ms");
      table.add({QStringLiteral("statistics by %1 (%2)%3").arg(key, span, certificates), ms,
                 QStringLiteral("ms"),
                 all ? statistics.value(key + QStringLiteral("_register_ms"), -1) : -1,
                 all ? QStringLiteral("the register counted itself") : QString(),
                 QStringLiteral("< 300 ms"), ms >= 0 && ms < 300});
    }
  }
}

// Runs the statement through the sqlite3 shell on the generated register of that size, median of 3
// runs, -1 if any run exits non-zero.
double sqliteShell(int persons, const QString& statement) {
  return Measure::command(QStringLiteral("sqlite3"), {registerPath(persons), statement}, 3);
}

// The measures that mean the same on a shared server, against the cluster of
// VELMORA_BENCH_POSTGRES: the generated register copied in, each group in its child as on
// SQLite, and psql running the same statement as the baseline where there is one.
int orchestratePostgres(const DatabaseLocation& server) {
  // Progress goes to stderr so that stdout carries only the final table.
  QTextStream log(stderr);
  // A positive VELMORA_BENCH_PERSONS sets the large register size; unset, zero or unparsable gives
  // 1,000,000.
  const int large = qEnvironmentVariableIntValue("VELMORA_BENCH_PERSONS") > 0
                        ? qEnvironmentVariableIntValue("VELMORA_BENCH_PERSONS")
                        : 1000000;
  const int importRows = 65535;
  // The SQLite register is made ready first because the server copy is filled from the file at
  // registerPath(large).
  ensureRegister(large, log);
  const PostgresRegister registered(server, large);
  registered.ensure(registerPath(large), log);
  ensureXlsxWorkbook(importRows, log);
  BenchTable table;
  const QString at = QStringLiteral(", %1 persons, PostgreSQL").arg(large);
  // Every PostgreSQL line has no budget and passes whenever its value is non-negative, so only a
  // missing value (-1) fails it; at adds the person count and the server name to each label.
  auto add = [&](const QString& what, double value, const QString& unit, double baseline = -1,
                 const QString& baselineName = {}) {
    table.add({what + at, value, unit, baseline, baselineName, QStringLiteral("(no budget)"),
               value >= 0});
  };

  log << "grids..." << Qt::endl;
  // The psql count over t_person is the baseline for both grid windows' first rows.
  const double countMs = registered.psqlMs(QStringLiteral("select count(*) from t_person"));
  // The two grids share one set of lines, differing only in group name, key prefix and label; the
  // query window, for example, reads query_first_ms and query_rss_mib.
  for (const auto& [name, prefix, label] :
       {std::tuple{QStringLiteral("grid"), QStringLiteral("list_"), QStringLiteral("person list")},
        std::tuple{QStringLiteral("querygrid"), QStringLiteral("query_"),
                   QStringLiteral("query window")}}) {
    const Results grid = child(name, large);
    add(label + QStringLiteral(": window open, first rows shown"),
        grid.value(prefix + QStringLiteral("first_ms"), -1), QStringLiteral("ms"), countMs,
        QStringLiteral("psql count(*)"));
    add(label + QStringLiteral(": jump to the last row"),
        grid.value(prefix + QStringLiteral("last_ms"), -1), QStringLiteral("ms"));
    add(label + QStringLiteral(": jump to the middle row"),
        grid.value(prefix + QStringLiteral("middle_ms"), -1), QStringLiteral("ms"));
    add(label + QStringLiteral(": resident memory"),
        grid.value(prefix + QStringLiteral("rss_mib"), -1), QStringLiteral("MiB"));
  }

  log << "search..." << Qt::endl;
  const Results search = child(QStringLiteral("search"), large);
  for (auto it = search.cbegin(); it != search.cend(); ++it) {
    // Only the primary timings pass: a key such as name_ms gives name after chopping its
    // three-character suffix, and name_shown, name_rows and name_counted_ms fill in its label.
    if (!it.key().endsWith(QLatin1String("_ms")) || it.key().endsWith(QLatin1String("_counted_ms")))
      continue;
    const QString name = it.key().chopped(3);
    add(QStringLiteral("name search %1, first rows (%2 shown at once, %3 found, all counted in "
                       "%4 ms)")
            .arg(name)
            .arg(search.value(name + QStringLiteral("_shown")))
            .arg(search.value(name + QStringLiteral("_rows")))
            .arg(search.value(name + QStringLiteral("_counted_ms")), 0, 'f', 1),
        it.value(), QStringLiteral("ms"));
  }

  log << "person list search..." << Qt::endl;
  addListSearch(table, child(QStringLiteral("listsearch"), large), at);

  log << "issuing..." << Qt::endl;
  const Results lookup = child(QStringLiteral("lookup"), large);
  // The baseline is psql running a look-up on the 证件号码 column of t_person.
  add(QStringLiteral("identity-number look-up"), lookup.value(QStringLiteral("lookup_ms"), -1),
      QStringLiteral("ms"),
      registered.psqlMs(
          QStringLiteral("select * from t_person where 证件号码 = '210102195001011234'")),
      QStringLiteral("psql"));
  // The unsynced issue is the baseline, so the gap between the two lines is what the synced commit
  // costs.
  add(QStringLiteral("one certificate issue with its look-up, committed"),
      lookup.value(QStringLiteral("issue_ms"), -1), QStringLiteral("ms"),
      lookup.value(QStringLiteral("issue_unsynced_ms"), -1),
      QStringLiteral("same issue, commit not synced"));
  // A count of round trips, not a time; it has no budget like the other lines here.
  add(QStringLiteral("one certificate issue: round trips to the server"),
      lookup.value(QStringLiteral("issue_round_trips"), -1), QStringLiteral("round trips"));

  log << "xlsx import..." << Qt::endl;
  // This group receives the row count rather than the register size, and the label reports how
  // many rows were actually stored.
  const Results xlsx = child(QStringLiteral("xlsximport"), importRows);
  add(QStringLiteral("import of a 65,535-row .xlsx into an empty database (%1 rows stored)")
          .arg(xlsx.value(QStringLiteral("rows"))),
      xlsx.value(QStringLiteral("ms"), -1), QStringLiteral("ms"));

  log << "statistics..." << Qt::endl;
  addStatistics(table, child(QStringLiteral("statistics"), large), at);

  log << "desks issuing at once..." << Qt::endl;
  const Results desks = child(QStringLiteral("desks"), large);
  for (const int count : {8, 10}) {
    const QString key = QStringLiteral("desks%1_").arg(count);
    // Missing rates read as -1 and fail the positive tests; with both present, pgbench at 1000
    // issues/s needs the program at 800 or more.
    const double program = desks.value(key + QStringLiteral("program_per_s"), -1);
    const double pgbench = desks.value(key + QStringLiteral("pgbench_per_s"), -1);
    // A rate: higher is better, so the goal is on the program's share of pgbench's rate.
    table.add({QStringLiteral("%1 desks issuing certificates at once").arg(count) + at, program,
               QStringLiteral("issues/s"), pgbench,
               QStringLiteral("pgbench, the same statements, %1 clients").arg(count),
               QStringLiteral(">= 0.8x pgbench"),
               program > 0 && pgbench > 0 && program >= 0.8 * pgbench});
  }

  // The table is printed once every group has run; unlike the SQLite run, no closing verdict line
  // follows it.
  QTextStream out(stdout);
  out << '\n' << table.render();
  return 0;
}

int orchestrate() {
  QTextStream log(stderr);
  const int large = qEnvironmentVariableIntValue("VELMORA_BENCH_PERSONS") > 0
                        ? qEnvironmentVariableIntValue("VELMORA_BENCH_PERSONS")
                        : 1000000;
  const int importRows = 65535;
  // Registers of 10,000, 100,000 and the large size are made ready before any child runs, so their
  // preparation stays out of the children's timings.
  for (int persons : {10000, 100000, large}) ensureRegister(persons, log);
  ensureWorkbook(importRows, log);
  // The largest sheet a workbook holds: the header and 1,048,575 persons.
  const int largeXlsxRows = 1048575;
  // Both the 65,535-row and the full-sheet .xlsx workbooks are prepared before the import children
  // start.
  for (int rows : {importRows, largeXlsxRows}) ensureXlsxWorkbook(rows, log);
  BenchTable table;
  const QString at = QStringLiteral(", %1 persons").arg(large);
  // The shell's own start-up, timed as a trivial query on an in-memory database (median of 5), is
  // subtracted from each shell baseline so that the baseline covers the query work alone.
  const double shellStart = Measure::command(
      QStringLiteral("sqlite3"), {QStringLiteral(":memory:"), QStringLiteral("select 1")}, 5);
  auto shell = [&](int persons, const QString& statement) {
    // Clamped at 0.01 ms so a difference that comes out zero or negative, including a -1 failure,
    // still gives a small positive baseline.
    return std::max(0.01, sqliteShell(persons, statement) - shellStart);
  };

  log << "import..." << Qt::endl;
  const Results import = child(QStringLiteral("import"), importRows);
  const double importMs = import.value(QStringLiteral("velmora_ms"));
  // Passes only when under one second, at most twice the sqlite3 .import time and with every row
  // stored; for example a 400 ms shell import allows up to 800 ms.
  table.add({QStringLiteral("import of a 65,535-row workbook (durable commit)"), importMs,
             QStringLiteral("ms"), import.value(QStringLiteral("shell_ms")),
             QStringLiteral("sqlite3 .import of the CSV"),
             QStringLiteral("< 1000 ms, ≤ 2× baseline"),
             importMs < 1000 && importMs <= 2 * import.value(QStringLiteral("shell_ms")) &&
                 import.value(QStringLiteral("velmora_rows")) == importRows});
  // The extrapolated time of one committed insert per row, divided by the import time; the divisor
  // is held at 0.001 ms or more, so 60000 ms against 800 ms gives 75×, which meets ≥ 50×.
  const double speedUp = import.value(QStringLiteral("each_ms")) / std::max(importMs, 0.001);
  table.add({QStringLiteral("import speed-up over one committed insert per row (%1 ms, "
                            "extrapolated from 500 rows)")
                 .arg(import.value(QStringLiteral("each_ms")), 0, 'f', 0),
             speedUp,
             QStringLiteral("×"),
             -1,
             {},
             QStringLiteral("≥ 50×"),
             speedUp >= 50});
  // These two lines pass unconditionally: they only set the synced commit beside the unsynced one
  // and the workbook read beside the whole import.
  table.add({QStringLiteral("import: cost of the durable commit"), importMs, QStringLiteral("ms"),
             import.value(QStringLiteral("unsynced_ms")),
             QStringLiteral("same import, commit not synced"), QStringLiteral("(no budget)"),
             true});
  table.add({QStringLiteral("import: reading the workbook alone (overlapped by the inserts)"),
             import.value(QStringLiteral("read_ms")), QStringLiteral("ms"), importMs,
             QStringLiteral("whole import"), QStringLiteral("(reference for the line above)"),
             true});

  log << "xlsx import..." << Qt::endl;
  // Each tuple holds rows, label, time budget and memory budget; a memory budget of 0 means no
  // memory line, and the 1,048,576 label counts the header row on top of 1,048,575 persons.
  for (const auto& [rows, label, budgetMs, budgetMiB] :
       {std::tuple{importRows, "65,535", 1500.0, 0.0},
        std::tuple{largeXlsxRows, "1,048,576", 20000.0, 200.0}}) {
    const Results xlsx = child(QStringLiteral("xlsximport"), rows);
    const double ms = xlsx.value(QStringLiteral("ms"));
    // complete requires every row stored, so a partial import fails its time line however fast it
    // ran.
    const bool complete = xlsx.value(QStringLiteral("rows")) == rows;
    const QString what = QStringLiteral("import of a %1-row .xlsx (durable commit)").arg(label);
    // The smaller workbook is compared with the .xls import of the same rows timed above; the full
    // sheet instead uses the child's own sqlite3 CSV import, -1 when the child did not report it.
    if (rows == importRows)
      table.add({what, ms, QStringLiteral("ms"), importMs, QStringLiteral("the same rows as .xls"),
                 QStringLiteral("< %1 ms").arg(budgetMs), complete && ms < budgetMs});
    else
      table.add({what, ms, QStringLiteral("ms"), xlsx.value(QStringLiteral("shell_ms"), -1),
                 QStringLiteral("sqlite3 .import of the rows as CSV"),
                 QStringLiteral("< %1 ms").arg(budgetMs), complete && ms < budgetMs});
    if (budgetMiB > 0) {
      const double peak = xlsx.value(QStringLiteral("peak_mib"));
      table.add({QStringLiteral("import of a %1-row .xlsx: peak resident memory").arg(label),
                 peak,
                 QStringLiteral("MiB"),
                 -1,
                 {},
                 QStringLiteral("< %1 MiB").arg(budgetMiB),
                 peak > 0 && peak < budgetMiB});
    }
  }
  // The hostile workbook is prepared before its child, which is passed 0 because runMeasure calls
  // the hostile measure without a count.
  ensureHostileXlsxWorkbook(log);
  {
    const Results hostile = child(QStringLiteral("hostileimport"), 0);
    const double peak = hostile.value(QStringLiteral("peak_mib"));
    // Passes only when the importer refused the file (refused reported as 1) and the peak stayed
    // above 0 and under 300 MiB.
    table.add({QStringLiteral("import of a hostile .xlsx (shared strings at their bound, rows out "
                              "of order): peak resident memory"),
               peak,
               QStringLiteral("MiB"),
               -1,
               {},
               QStringLiteral("< 300 MiB, refused"),
               peak > 0 && peak < 300 && hostile.value(QStringLiteral("refused")) == 1});
  }

  log << "grids..." << Qt::endl;
  // The shell baseline for both grids: counting every person in the large register, less shell
  // start-up.
  const double countMs = shell(large, QStringLiteral("select count(*) from t_person"));
  for (const auto& [name, prefix, label] :
       {std::tuple{QStringLiteral("grid"), QStringLiteral("list_"), QStringLiteral("person list")},
        std::tuple{QStringLiteral("querygrid"), QStringLiteral("query_"),
                   QStringLiteral("query window")}}) {
    const Results grid = child(name, large);
    const double first = grid.value(prefix + QStringLiteral("first_ms"));
    const double last = grid.value(prefix + QStringLiteral("last_ms"));
    const double middle = grid.value(prefix + QStringLiteral("middle_ms"));
    const double rss = grid.value(prefix + QStringLiteral("rss_mib"));
    // The window must show its first rows within 100 ms, and the jump to the last row must take
    // under 16 ms.
    table.add({label + QStringLiteral(": window open, first rows shown") + at, first,
               QStringLiteral("ms"), countMs, QStringLiteral("sqlite3 count(*)"),
               QStringLiteral("< 100 ms"), first < 100});
    table.add({label + QStringLiteral(": jump to the last row") + at,
               last,
               QStringLiteral("ms"),
               -1,
               {},
               QStringLiteral("< 16 ms"),
               last < 16});
    table.add({label + QStringLiteral(": jump to the middle row") + at,
               middle,
               QStringLiteral("ms"),
               -1,
               {},
               QStringLiteral("(no budget)"),
               true});
    // The gap_ keys repeat the window open and the middle jump after one person was deleted, held
    // to the same 100 ms and 16 ms budgets.
    const double gapFirst = grid.value(prefix + QStringLiteral("gap_first_ms"));
    const double gapMiddle = grid.value(prefix + QStringLiteral("gap_middle_ms"));
    table.add({label + QStringLiteral(": window open, one person deleted") + at,
               gapFirst,
               QStringLiteral("ms"),
               -1,
               {},
               QStringLiteral("< 100 ms"),
               gapFirst < 100});
    table.add({label + QStringLiteral(": jump to the middle row, one person deleted") + at,
               gapMiddle,
               QStringLiteral("ms"),
               -1,
               {},
               QStringLiteral("< 16 ms"),
               gapMiddle < 16});
    // rss must be positive, so a missing reading, which reads as 0, fails the 150 MiB line.
    table.add({label + QStringLiteral(": resident memory") + at,
               rss,
               QStringLiteral("MiB"),
               -1,
               {},
               QStringLiteral("< 150 MiB"),
               rss > 0 && rss < 150});
  }

  log << "search..." << Qt::endl;
  const Results search = child(QStringLiteral("search"), large);
  SearchWords words;
  {
    // The search words come from the large register through a connection named words; db is
    // emptied first so this scope holds no copy of the connection when Database::close runs.
    QSqlDatabase db = openRegister(large, QStringLiteral("words"));
    words = searchWords(db);
    db = QSqlDatabase();
    Database::close(QStringLiteral("words"));
  }
  const QHash<QString, QString> searchLabels = {
      {QStringLiteral("sub1"), QStringLiteral("name substring, 1 character")},
      {QStringLiteral("sub2"), QStringLiteral("name substring, 2 characters")},
      {QStringLiteral("sub3"), QStringLiteral("name substring, 3 characters")},
      {QStringLiteral("exact"), QStringLiteral("name exact")}};
  // Every search word is timed over every date range; the key joins the word key, an underscore
  // and the range key, so sub2 with a range keyed K gives sub2_K_ms.
  for (const SearchRange& range : searchRanges()) {
    for (const auto& [key, name, substring] : searches(words)) {
      const QString prefix = key + u'_' + range.key;
      // Until the clerk sees rows: when none were shown at once, until the answer was read.
      const double shown = search.value(prefix + QStringLiteral("_shown"));
      const double value = search.value(
          prefix + (shown > 0 ? QStringLiteral("_ms") : QStringLiteral("_counted_ms")));
      // One- and two-character substrings get 150 ms, while three characters and exact names get
      // 20 ms.
      const double budget = key == QLatin1String("sub1") || key == QLatin1String("sub2") ? 150 : 20;
      const double rows = search.value(prefix + QStringLiteral("_rows"));
      const QString found =
          QStringLiteral(" (%1, %2 to %3: %4 shown at once, %5 found, all counted in %6 ms)")
              .arg(name, range.from.toString(Qt::ISODate), range.to.toString(Qt::ISODate))
              .arg(shown)
              .arg(rows)
              .arg(search.value(prefix + QStringLiteral("_counted_ms")), 0, 'f', 1);
      // The baseline is the name alone: with the days the shell reads through the date
      // index, seconds a search.
      const QString condition = substring ? QStringLiteral("人员姓名 like '%%1%'").arg(name)
                                          : QStringLiteral("人员姓名 = '%1'").arg(name);
      // Each line runs its own shell baseline of three runs, so this loop adds shell time for
      // every pairing of word and range.
      table.add({searchLabels.value(key) + found + at, value, QStringLiteral("ms"),
                 shell(large, QStringLiteral("select 编号 from t_person where ") + condition),
                 QStringLiteral("sqlite3 shell, the name alone"),
                 QStringLiteral("< %1 ms").arg(budget), value < budget});
    }
  }

  log << "person list search..." << Qt::endl;
  addListSearch(table, child(QStringLiteral("listsearch"), large), at);

  log << "issuing..." << Qt::endl;
  const Results lookup = child(QStringLiteral("lookup"), large);
  // The look-up is held to under 1 ms, against the shell looking up by 证件号码 less its start-up.
  const double lookupMs = lookup.value(QStringLiteral("lookup_ms"));
  table.add(
      {QStringLiteral("identity-number look-up") + at, lookupMs, QStringLiteral("ms"),
       shell(large, QStringLiteral("select * from t_person where 证件号码 = '210102195001011234'")),
       QStringLiteral("sqlite3 shell"), QStringLiteral("< 1 ms"), lookupMs < 1});
  const double issueMs = lookup.value(QStringLiteral("issue_ms"));
  // No budget: the line only sets the synced commit beside the unsynced one.
  table.add({QStringLiteral("one certificate issue (both writes, durable commit)") + at, issueMs,
             QStringLiteral("ms"), lookup.value(QStringLiteral("issue_unsynced_ms")),
             QStringLiteral("same issue, commit not synced"), QStringLiteral("(no budget)"), true});

  log << "report..." << Qt::endl;
  // The report group runs twice, at 10,000 persons and at the large size, each run adding its own
  // three lines.
  for (int persons : {10000, large}) {
    const Results report = child(QStringLiteral("report"), persons);
    const QString of = QStringLiteral(", %1 persons").arg(persons);
    const double first = report.value(QStringLiteral("first_page_ms"));
    const double rate = report.value(QStringLiteral("pdf_pages_per_s"));
    table.add({QStringLiteral("report: first preview page") + of,
               first,
               QStringLiteral("ms"),
               -1,
               {},
               QStringLiteral("< 300 ms"),
               first < 300});
    const double month = report.value(QStringLiteral("range_month_ms"));
    // The baseline is the same first page over ten years of 登记时间, so the narrower range sits
    // beside the wider one; only the month is held to 300 ms.
    table.add({QStringLiteral("report: first preview page, one month of 登记时间") + of, month,
               QStringLiteral("ms"), report.value(QStringLiteral("range_decade_ms")),
               QStringLiteral("ten years of 登记时间"), QStringLiteral("< 300 ms"), month < 300});
    // PDF export is judged by throughput, so higher is better and the line passes at 500 pages per
    // second or more.
    table.add({QStringLiteral("report: PDF export (%1 pages)")
                       .arg(report.value(QStringLiteral("pdf_pages"))) +
                   of,
               rate,
               QStringLiteral("pages/s"),
               -1,
               {},
               QStringLiteral("≥ 500 pages/s"),
               rate >= 500});
  }

  log << "statistics..." << Qt::endl;
  // The statistics register is made ready just before its child, apart from the registers prepared
  // at the start.
  ensureStatisticsRegister(large, log);
  const Results statistics = child(QStringLiteral("statistics"), large);
  addStatistics(table, statistics, QStringLiteral(", %1 persons").arg(large));

  log << "export..." << Qt::endl;
  {
    const Results exported = child(QStringLiteral("export"), large);
    // The directory holds the shell's CSV and is removed when dir goes out of scope at the end of
    // this block.
    QTemporaryDir dir(dataDir() + QStringLiteral("/export-XXXXXX"));
    // The same rows and columns as CSV from the sqlite3 shell, straight to a file.
    const double shellMs = Measure::command(
        QStringLiteral("sqlite3"),
        {QStringLiteral("-csv"), QStringLiteral("-header"), QStringLiteral("-cmd"),
         QStringLiteral(".once ") + dir.filePath(QStringLiteral("shell.csv")), registerPath(large),
         QStringLiteral("select * from t_person order by 编号")},
        1);
    const QString baseline = QStringLiteral("sqlite3 shell, CSV of the same rows");
    // Both export time lines pass only when the .xlsx and the .csv each held every person of the
    // large register; the shell baseline is a single run, not a median.
    const bool whole = exported.value(QStringLiteral("xlsx_rows")) == large &&
                       exported.value(QStringLiteral("csv_rows")) == large;
    const double xlsxMs = exported.value(QStringLiteral("xlsx_ms"));
    // peak must be positive, so a missing reading fails the 200 MiB memory line.
    const double peak = exported.value(QStringLiteral("xlsx_peak_mib"));
    const double csvMs = exported.value(QStringLiteral("csv_ms"));
    table.add({QStringLiteral("export to .xlsx (%1 MiB)")
                       .arg(exported.value(QStringLiteral("xlsx_mib")), 0, 'f', 0) +
                   at,
               xlsxMs, QStringLiteral("ms"), shellMs, baseline, QStringLiteral("< 15000 ms"),
               whole && xlsxMs < 15000});
    table.add({QStringLiteral("export to .xlsx: peak resident memory") + at,
               peak,
               QStringLiteral("MiB"),
               -1,
               {},
               QStringLiteral("< 200 MiB"),
               peak > 0 && peak < 200});
    table.add({QStringLiteral("export to .csv (%1 MiB)")
                       .arg(exported.value(QStringLiteral("csv_mib")), 0, 'f', 0) +
                   at,
               csvMs, QStringLiteral("ms"), shellMs, baseline, QStringLiteral("< 5000 ms"),
               whole && csvMs < 5000});
  }

  // Migration measures a 100,000-person Access register of its own, not the large register used
  // above.
  addMigration(table, log);

  log << "start-up..." << Qt::endl;
  // The main program is started from VELMORA_BUILD_DIR, a path fixed at compile time.
  const QString velmora = QStringLiteral(VELMORA_BUILD_DIR "/velmora");
  // Set in this process's environment so both started programs inherit it; each run must end by
  // itself, because command waits with no time-out.
  qputenv("VELMORA_EXIT_WHEN_SHOWN", "1");
  const double startMs =
      Measure::command(velmora, {QStringLiteral("--database"), registerPath(large)}, 5);
  // The baseline is this bench started again to show an empty Qt window and exit, median of 5
  // runs.
  const double emptyMs = Measure::command(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--measure"), QStringLiteral("emptywindow"), QStringLiteral("0")}, 5);
  // startMs must be positive, so a start-up that exits non-zero (-1) fails the line.
  table.add({QStringLiteral("start-up to the login window shown") + at, startMs,
             QStringLiteral("ms"), emptyMs, QStringLiteral("empty Qt window"),
             QStringLiteral("< 300 ms"), startMs > 0 && startMs < 300});

  QTextStream out(stdout);
  out << '\n' << table.render();
  // allHold only chooses the closing sentence; the return code is 0 either way.
  out << (table.allHold() ? "every budget line holds\n" : "some budget lines do not hold\n");
  return 0;
}

// An old register of the previous program (an Access 2000 file written by the fixture script)
// brought across by velmora-cli migrate into a new SQLite database, against mdb-export reading
// its persons alone.
void addMigration(BenchTable& table, QTextStream& log) {
  // Fixed sizes that do not follow VELMORA_BENCH_PERSONS.
  constexpr int kPersons = 100000, kCertificates = 30000;
  log << "migration..." << Qt::endl;
  // The data directory is created first so both the fixture and the temporary directory have a
  // parent.
  QDir().mkpath(dataDir());
  const QString old = dataDir() + QStringLiteral("/old-register-%1.mdb").arg(kPersons);
  // The Access fixture is generated by the Python script only when missing and reused on later
  // runs; generating it is not timed.
  if (!QFileInfo::exists(old)) {
    QProcess::execute(QStringLiteral("python3"),
                      {QStringLiteral(VELMORA_SOURCE_DIR "/tests/fixtures/make-access-fixtures"),
                       QStringLiteral("--register"), old, QString::number(kPersons),
                       QString::number(kCertificates)});
  }
  // A new temporary directory on each run, so migrate writes into a database file that did not
  // exist before.
  QTemporaryDir dir(dataDir() + QStringLiteral("/migrate-XXXXXX"));
  const double migrateMs =
      Measure::command(QStringLiteral(VELMORA_BUILD_DIR "/velmora-cli"),
                       {QStringLiteral("migrate"), old, QStringLiteral("--database"),
                        dir.filePath(QStringLiteral("v.db"))},
                       1);
  // The baseline is mdb-export reading t_person alone, the time just to read the persons out of
  // the old file.
  const double readMs =
      Measure::command(QStringLiteral("mdb-export"), {old, QStringLiteral("t_person")}, 1);
  // Passes when migrate exited 0 in under 10 seconds; the -1 of a failed run fails the > 0 test.
  table.add({QStringLiteral("migrate an old Access register (%1 persons, %2 certificates)")
                 .arg(kPersons)
                 .arg(kCertificates),
             migrateMs, QStringLiteral("ms"), readMs,
             QStringLiteral("mdb-export of t_person alone"), QStringLiteral("< 10000 ms"),
             migrateMs > 0 && migrateMs < 10000});
}

}  // namespace Bench
