// velmora-bench: measures the work of the performance budget against baselines run
// in the same process run, and prints one table. Each measure group runs in a child process
// of its own (velmora-bench --measure NAME), so memory figures are the group's alone.
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

#include <unistd.h>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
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

namespace {

using Results = QHash<QString, double>;

QString dataDir() {
  return QStringLiteral(VELMORA_BUILD_DIR "/bench-data");
}

// The schema version is part of the name, so a changed schema regenerates the registers.
QString registerPath(int persons) {
  return dataDir() + QStringLiteral("/register-v5-%1.db").arg(persons);
}

void addMigration(BenchTable& table, QTextStream& log);

void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg || qEnvironmentVariableIsSet("VELMORA_DEBUG"))
    fprintf(stderr, "%s\n", qPrintable(message));
}

QSqlDatabase openRegister(int persons, const QString& connection) {
  if (const auto server = PostgresRegister::server())
    return Database::open(PostgresRegister(*server, persons).location(), connection);
  DatabaseLocation location;
  location.path = registerPath(persons);
  return Database::open(location, connection, Database::Missing::Create);
}

// Generates the register once; later runs reuse the file.
void ensureRegister(int persons, QTextStream& log) {
  if (QFileInfo::exists(registerPath(persons))) return;
  QDir().mkpath(dataDir());
  // Registers of an older schema are of no further use.
  const QString current = QFileInfo(registerPath(persons)).fileName().section(u'-', 0, 1);
  for (const QString& stale :
       QDir(dataDir()).entryList({QStringLiteral("register-v*-%1.db*").arg(persons)}))
    if (!stale.startsWith(current + u'-')) QFile::remove(dataDir() + u'/' + stale);
  const QString partial = registerPath(persons) + QStringLiteral(".part");
  QFile::remove(partial);
  log << "generating " << persons << " persons..." << Qt::endl;
  const double ms = Measure::once([&] {
    DatabaseLocation location;
    location.path = partial;
    QSqlDatabase db =
        Database::open(location, QStringLiteral("generate"), Database::Missing::Create);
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

// The real program has shown its main window before any grid opens: pay Qt's one-time
// start (first window, fonts) before timing.
void warmUp() {
  QWidget first;
  first.resize(200, 100);
  first.show();
  first.repaint();
  QCoreApplication::processEvents();
}

// Opens a grid window, shows its first rows, then jumps to its last row.
template <class Window>
void measureGridWindow(const QString& prefix, Results& results) {
  Window* window = nullptr;
  results[prefix + QStringLiteral("first_ms")] = Measure::once([&] {
    window = WindowRegistry::show<Window>();
    window->template findChild<GridView*>(QStringLiteral("DataGrid1"))->viewport()->repaint();
  });
  auto* grid = window->template findChild<GridView*>(QStringLiteral("DataGrid1"));
  results[prefix + QStringLiteral("rows")] = grid->rowCount();
  // Scrolling takes effect through the event loop; the jump ends when the rows are painted.
  QCoreApplication::processEvents();
  results[prefix + QStringLiteral("last_ms")] = Measure::once([&] {
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    grid->viewport()->repaint();
  });
  results[prefix + QStringLiteral("last_row_shown")] =
      grid->firstShownRow() + grid->model()->rowCount() == grid->rowCount();
  results[prefix + QStringLiteral("middle_ms")] = Measure::once([&] {
    grid->scrollToRow(grid->rowCount() / 2);
    QCoreApplication::processEvents();
    grid->viewport()->repaint();
  });
  results[prefix + QStringLiteral("rss_mib")] = Measure::residentMiB();
}

template <class Window>
void measureGridWindowWithGap(const QSqlDatabase& db, int persons, const QString& prefix,
                              Results& results) {
  measureGridWindow<Window>(prefix, results);
  WindowRegistry::show<Window>()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The same again with one person in the middle deleted, as registers in use have: the
  // keys have gaps. The delete is never committed, so the register stays as generated.
  Transaction transaction(db);
  Sql::exec(db, QStringLiteral("DELETE FROM t_person WHERE 编号 = ?"), {persons / 2});
  measureGridWindow<Window>(prefix + QStringLiteral("gap_"), results);
  WindowRegistry::show<Window>()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Results measureGrid(int persons, bool query) {
  Results results;
  const QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  warmUp();
  if (query)
    measureGridWindowWithGap<FrmBookQuery>(db, persons, QStringLiteral("query_"), results);
  else
    measureGridWindowWithGap<FrmPersonManage>(db, persons, QStringLiteral("list_"), results);
  return results;
}

Results measureLookup(int persons) {
  Results results;
  QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  PersonStore store(db);
  QStringList numbers;
  QSqlQuery sample =
      Sql::exec(db, QStringLiteral("SELECT 证件号码 FROM t_person WHERE 编号 % 9973 = 0"));
  while (sample.next()) numbers << sample.value(0).toString();
  CertificateIssuer issuer(db);
  int i = 0;
  results[QStringLiteral("lookup_ms")] =
      Measure::median(51, [&] { issuer.lookUp(numbers.at(i++ % numbers.size())); });
  // One issue: the t_favour row and the person's mark, committed. Each run issues a new type
  // so repeated benchmark runs never meet an issue already recorded.
  const QString type = QStringLiteral("基准测试%1").arg(QDateTime::currentMSecsSinceEpoch());
  Sql::exec(db, QStringLiteral("INSERT INTO t_type(类型名称) VALUES(?)"), {type});
  int j = 0;
  results[QStringLiteral("issue_ms")] = Measure::median(11, [&] {
    const auto person = issuer.lookUp(numbers.at(j++ % numbers.size()));
    issuer.issue(person->id, person->idNumber, type);
  });
  // The same issues without a sync at each commit: what durable commits cost.
  const bool postgres = Database::isPostgres(db);
  Sql::exec(db, postgres ? QStringLiteral("SET synchronous_commit = off")
                         : QStringLiteral("PRAGMA synchronous=NORMAL"));
  results[QStringLiteral("issue_unsynced_ms")] = Measure::median(11, [&] {
    const auto person = issuer.lookUp(numbers.at(j++ % numbers.size()));
    issuer.issue(person->id, person->idNumber, type);
  });
  Sql::exec(db, postgres ? QStringLiteral("SET synchronous_commit = on")
                         : QStringLiteral("PRAGMA synchronous=FULL"));
  if (postgres) {
    const auto person = issuer.lookUp(numbers.at(j++ % numbers.size()));
    const RoundTripCount trips(db);
    issuer.issue(person->id, person->idNumber, type);
    results[QStringLiteral("issue_round_trips")] = trips.count();
  }
  return results;
}

// Names to search for, taken from the register so that each search finds persons: a
// four-character name, its first three and first two characters, and its second character.
struct SearchWords {
  QString whole, three, two, one;
};

SearchWords searchWords(const QSqlDatabase& db) {
  const QString name =
      Sql::scalar(db,
                  QStringLiteral("SELECT 人员姓名 FROM t_person WHERE 编号 >= ? AND "
                                 "length(人员姓名) = 4 ORDER BY 编号 LIMIT 1"),
                  {500000})
          .toString();
  return {name, name.left(3), name.left(2), name.mid(1, 1)};
}

// The query window always sends both days: the whole register (its first day of registration
// to today) and one year.
struct SearchRange {
  QString key;
  QDate from, to;
};

QList<SearchRange> searchRanges() {
  return {{QStringLiteral("all"), QDate(2006, 1, 1), QDate::currentDate()},
          {QStringLiteral("year"), QDate(2015, 1, 1), QDate(2015, 12, 31)}};
}

// The searches: key, text, substring.
QList<std::tuple<QString, QString, bool>> searches(const SearchWords& words) {
  return {{QStringLiteral("sub1"), words.one, true},
          {QStringLiteral("sub2"), words.two, true},
          {QStringLiteral("sub3"), words.three, true},
          {QStringLiteral("exact"), words.whole, false}};
}

Results measureSearch(int persons) {
  Results results;
  QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  const SearchWords words = searchWords(db);
  KeysetTableModel model;
  // What the query window does for a search: build the condition, read the matching keys,
  // then the first page of rows.
  for (const SearchRange& range : searchRanges()) {
    for (const auto& [key, name, substring] : searches(words)) {
      PersonCriteria criteria;
      criteria.name = name;
      criteria.substring = substring;
      criteria.registeredFrom = range.from;
      criteria.registeredTo = range.to;
      const PersonQueryBuilder::Condition condition =
          PersonQueryBuilder::build(criteria, NameGrams::index(db), ShortNameIndex::of(db));
      const QString prefix = key + u'_' + range.key;
      const auto search = [&] {
        model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), personColumns(),
                        condition.where, condition.values);
        model.setRegisteredWithin(condition.registeredFrom, condition.registeredTo);
        model.refresh();
        model.keyAt(0);
      };
      // The first rows the window shows; then every match counted (read beside the window
      // when the register is large).
      results[prefix + QStringLiteral("_ms")] = Measure::median(5, search);
      // The rows shown at once, without waiting for the rest.
      results[prefix + QStringLiteral("_shown")] = model.rowCount();
      results[prefix + QStringLiteral("_counted_ms")] = Measure::once([&] {
        search();
        QEventLoop loop;
        QObject::connect(&model, &KeysetTableModel::completed, &loop, &QEventLoop::quit);
        if (!model.complete()) loop.exec();
      });
      results[prefix + QStringLiteral("_rows")] = model.rowCount();
    }
  }
  return results;
}

// The person list's search box: what the clerk types, by key. Parts of a name of one, two and
// three characters, a whole name, an 编号, and an identity number as stored and in its other
// (15-digit) form.
QList<std::pair<QString, QString>> listSearches(const QSqlDatabase& db, int persons) {
  const SearchWords words = searchWords(db);
  const QString number =
      Sql::scalar(db, QStringLiteral("SELECT 证件号码 FROM t_person WHERE 编号 = ?"), {persons / 3})
          .toString();
  QList<std::pair<QString, QString>> result = {
      {QStringLiteral("sub1"), words.one},
      {QStringLiteral("sub2"), words.two},
      {QStringLiteral("sub3"), words.three},
      {QStringLiteral("whole"), words.whole},
      {QStringLiteral("key"), QString::number(persons / 2)},
      {QStringLiteral("id18"), number}};
  for (const QString& form : IdentityNumber::otherForms(number))
    if (form.size() == 15) result.append({QStringLiteral("id15"), form});
  return result;
}

// Each search typed into the open person list, until its first rows are painted; then once
// more until every match is counted.
Results measureListSearch(int persons) {
  Results results;
  const QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  warmUp();
  auto* window = WindowRegistry::show<FrmPersonManage>();
  auto* grid = window->findChild<GridView*>(QStringLiteral("DataGrid1"));
  auto* box = window->findChild<QLineEdit*>(QStringLiteral("txtFind"));
  auto* model = window->findChild<KeysetTableModel*>(QStringLiteral("Adodc1"));
  for (const auto& [key, text] : listSearches(db, persons)) {
    const auto search = [&, text = text] {
      box->setText(text);
      window->find();
      grid->viewport()->repaint();
    };
    results[key + QStringLiteral("_ms")] = Measure::median(5, search);
    results[key + QStringLiteral("_shown")] = model->rowCount();
    results[key + QStringLiteral("_counted_ms")] = Measure::once([&] {
      search();
      QEventLoop loop;
      QObject::connect(model, &KeysetTableModel::completed, &loop, &QEventLoop::quit);
      if (!model->complete()) loop.exec();
    });
    results[key + QStringLiteral("_rows")] = model->rowCount();
  }
  return results;
}

// The lines of the person list's search box, each held to the first-rows budget of a search
// that finds many: until the clerk sees rows (when none were shown at once, until the answer
// was read).
void addListSearch(BenchTable& table, const Results& search, const QString& at) {
  const QHash<QString, QString> labels = {
      {QStringLiteral("sub1"), QStringLiteral("part of a name, 1 character")},
      {QStringLiteral("sub2"), QStringLiteral("part of a name, 2 characters")},
      {QStringLiteral("sub3"), QStringLiteral("part of a name, 3 characters")},
      {QStringLiteral("whole"), QStringLiteral("a whole name")},
      {QStringLiteral("key"), QStringLiteral("an 编号")},
      {QStringLiteral("id18"), QStringLiteral("an 18-digit identity number")},
      {QStringLiteral("id15"), QStringLiteral("the 15-digit form of a stored 18-digit number")}};
  for (const QString& key : {QStringLiteral("sub1"), QStringLiteral("sub2"), QStringLiteral("sub3"),
                             QStringLiteral("whole"), QStringLiteral("key"), QStringLiteral("id18"),
                             QStringLiteral("id15")}) {
    if (!search.contains(key + QStringLiteral("_ms"))) continue;
    const double shown = search.value(key + QStringLiteral("_shown"));
    const double value =
        search.value(key + (shown > 0 ? QStringLiteral("_ms") : QStringLiteral("_counted_ms")));
    table.add({QStringLiteral("person list search box, %1: first rows (%2 shown at once, %3 "
                              "found, all counted in %4 ms)")
                       .arg(labels.value(key))
                       .arg(shown)
                       .arg(search.value(key + QStringLiteral("_rows")))
                       .arg(search.value(key + QStringLiteral("_counted_ms")), 0, 'f', 1) +
                   at,
               value,
               QStringLiteral("ms"),
               -1,
               {},
               QStringLiteral("< 150 ms"),
               value >= 0 && value < 150});
  }
}

// --- import ---------------------------------------------------------------------------

// A field as RFC 4180 writes it: quoted when it holds a separator, a quote or a line break
// (remarks of several lines), so every reader gets the person's text back whole.
QString csvField(const QString& text) {
  static const QRegularExpression special(QStringLiteral("[,\"\r\n]"));
  if (!text.contains(special)) return text;
  return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString tableCsvPath(int rows) {
  return dataDir() + QStringLiteral("/import-%1.table.csv").arg(rows);
}

// The generator's first rows as a clerk's sheet would hold them (every cell text but 编号,
// dates in the short form), into `sheet` when given, and in the table's own column order for
// the sqlite3 shell, into tableCsvPath(rows).
void writeCsvs(int rows, QFile* sheetCsv) {
  QFile tableCsv(tableCsvPath(rows) + QStringLiteral(".part"));
  tableCsv.open(QIODevice::WriteOnly);
  QTextStream sheet(sheetCsv);
  QTextStream table(&tableCsv);
  const char* const header =
      "编号,人员姓名,人员性别,人员年龄,出生年月,前工作单位,人员职称,下岗时间,下岗原因,"
      "所在城市,所在区,详细地址,邮政编码,家庭电话,手机,登记时间,证件类型,证件号码,是否办理,"
      "备注\n";
  if (sheetCsv) sheet << header;
  table << header;
  RegisterGenerator generator(65535);
  for (int id = 1; id <= rows; ++id) {
    const RegisterGenerator::Person p = generator.next();
    QStringList cells = {QString::number(id),
                         p.name,
                         p.sex,
                         p.age,
                         DateText::shortDate(p.birthday),
                         p.employer,
                         p.title,
                         DateText::shortDate(p.laidOff),
                         p.reason,
                         p.city,
                         p.district,
                         p.address,
                         p.postcode,
                         p.homePhone,
                         p.mobile,
                         DateText::shortDate(p.registered),
                         p.idType,
                         p.idNumber,
                         QStringLiteral("否"),
                         p.remarks};
    for (QString& cell : cells) cell = csvField(cell);
    if (sheetCsv) sheet << cells.join(QLatin1Char(',')) << '\n';
    cells[4] = p.birthday.toString(Qt::ISODate);
    cells[7] = p.laidOff.toString(Qt::ISODate);
    cells[15] = p.registered.toString(Qt::ISODate);
    cells[18] = QStringLiteral("0");
    table << cells.join(QLatin1Char(',')) << '\n';
  }
  sheet.flush();
  table.flush();
  tableCsv.close();
  QFile::remove(tableCsvPath(rows));
  tableCsv.rename(tableCsvPath(rows));
}

// The workbook a clerk would import, and the same rows as CSV for the sqlite3 shell.
void ensureWorkbook(int rows, QTextStream& log) {
  const QString xls = dataDir() + QStringLiteral("/import-%1.xls").arg(rows);
  if (QFileInfo::exists(xls)) return;
  QDir().mkpath(dataDir());
  log << "writing a workbook of " << rows << " rows..." << Qt::endl;
  QFile sheetCsv(dataDir() + QStringLiteral("/import-%1.sheet.csv").arg(rows));
  sheetCsv.open(QIODevice::WriteOnly);
  writeCsvs(rows, &sheetCsv);
  sheetCsv.close();
  const QString partial = xls + QStringLiteral(".part");
  if (QProcess::execute(QStringLiteral(VELMORA_SOURCE_DIR "/bench/make-workbook.pl"),
                        {sheetCsv.fileName(), partial}) == 0)
    QFile::rename(partial, xls);
}

QString xlsxPath(int rows) {
  return dataDir() + QStringLiteral("/import-%1.xlsx").arg(rows);
}

void ensureXlsxWorkbook(int rows, QTextStream& log) {
  QDir().mkpath(dataDir());
  if (!QFileInfo::exists(xlsxPath(rows))) {
    log << "writing an .xlsx workbook of " << rows << " rows..." << Qt::endl;
    if (!writeXlsxBenchWorkbook(xlsxPath(rows), rows)) log << "could not write it" << Qt::endl;
  }
  if (!QFileInfo::exists(tableCsvPath(rows))) {
    log << "writing its rows as CSV..." << Qt::endl;
    writeCsvs(rows, nullptr);
  }
}

QSqlDatabase freshDatabase(const QTemporaryDir& dir, const QString& name) {
  if (const auto server = PostgresRegister::server())
    return Database::open(PostgresRegister::fresh(*server, name), name, Database::Missing::Create);
  DatabaseLocation location;
  location.path = dir.filePath(name + QStringLiteral(".db"));
  return Database::open(location, name, Database::Missing::Create);
}

// The sqlite3 shell's .import of tableCsvPath(rows) into a fresh database of the five tables and
// their indexes, without the name index and the key counts: the shell would keep them through
// their triggers, row by row, slower than the import does.
double shellImportMs(const QTemporaryDir& dir, int rows) {
  QSqlDatabase db = freshDatabase(dir, QStringLiteral("shell"));
  NameGrams::drop(db);
  KeyBlocks::drop(db);
  RegisterCounts::drop(db);
  const QString path = db.databaseName();
  db = QSqlDatabase();
  Database::close(QStringLiteral("shell"));
  ::sync();
  return Measure::command(QStringLiteral("sqlite3"),
                          {path, QStringLiteral(".mode csv"),
                           QStringLiteral(".import --skip 1 %1 t_person").arg(tableCsvPath(rows))},
                          1);
}

// The worst workbook for the import's memory among those kept within its bounds: shared strings
// just under their bound in characters (2,048 texts of 32,767), and 1,000 rows in descending
// order of twenty such texts each, which would be held whole to be put in order.
QString hostileXlsxPath() {
  return dataDir() + QStringLiteral("/hostile-shared-strings-out-of-order.xlsx");
}

void ensureHostileXlsxWorkbook(QTextStream& log) {
  QDir().mkpath(dataDir());
  if (QFileInfo::exists(hostileXlsxPath())) return;
  log << "writing a hostile .xlsx workbook..." << Qt::endl;
  constexpr int kStrings = 2048;
  QByteArray strings;
  strings.reserve(qsizetype(kStrings) * 32785);
  for (int i = 0; i < kStrings; ++i)
    strings += "<si><t>" + QByteArray(32767, char('a' + i % 26)) + "</t></si>";
  QByteArray rows;
  const auto row = [&](int number) {
    const QByteArray at = QByteArray::number(number);
    rows += "<row r=\"" + at + "\"><c r=\"A" + at + "\"><v>" + at + "</v></c>";
    for (int column = 1; column < 20; ++column)
      rows += "<c r=\"" + QByteArray(1, char('A' + column)) + at + "\" t=\"s\"><v>" +
              QByteArray::number((number * 20 + column) % kStrings) + "</v></c>";
    rows += "</row>";
  };
  for (int number = 1001; number >= 1; --number) row(number);
  const QString partial = hostileXlsxPath() + QStringLiteral(".part");
  if (HostileXlsx::write(partial, rows, strings))
    QFile::rename(partial, hostileXlsxPath());
  else
    log << "could not write it" << Qt::endl;
}

// Its import into an empty register: refused at the bound of a sheet held whole.
Results measureHostileXlsxImport() {
  Results results;
  QTemporaryDir dir;
  {
    QSqlDatabase db = freshDatabase(dir, QStringLiteral("hostile"));
    bool refused = false;
    results[QStringLiteral("ms")] = Measure::once([&] {
      try {
        PersonImporter::importFile(db, hostileXlsxPath());
      } catch (const ImportError&) {
        refused = true;
      }
    });
    results[QStringLiteral("refused")] = refused ? 1 : 0;
  }
  Database::close(QStringLiteral("hostile"));
  results[QStringLiteral("peak_mib")] = Measure::peakResidentMiB();
  return results;
}

// The .xlsx import into an empty register, durable commit; the peak memory is this child's.
// The earlier measures' writes are put on disk first, so that the commit waits for its own
// alone; a workbook that fits a sheet of the old format is imported three times (the median).
Results measureXlsxImport(int rows) {
  Results results;
  int imported = 0;
  QList<double> times;
  for (int run = 0; run < (rows <= 65535 ? 3 : 1); ++run) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("xlsx%1").arg(run);
    {
      QSqlDatabase db = freshDatabase(dir, name);
      ::sync();
      times << Measure::once(
          [&] { imported = PersonImporter::importFile(db, xlsxPath(rows)).imported; });
    }
    Database::close(name);
  }
  std::sort(times.begin(), times.end());
  results[QStringLiteral("ms")] = times.at(times.size() / 2);
  results[QStringLiteral("rows")] = imported;
  results[QStringLiteral("peak_mib")] = Measure::peakResidentMiB();
  if (rows > 65535 && !PostgresRegister::server()) {
    QTemporaryDir dir;
    results[QStringLiteral("shell_ms")] = shellImportMs(dir, rows);
  }
  return results;
}

Results measureImport(int rows) {
  Results results;
  QTemporaryDir dir;
  const QString xls = dataDir() + QStringLiteral("/import-%1.xls").arg(rows);
  {
    QSqlDatabase db = freshDatabase(dir, QStringLiteral("velmora"));
    int imported = 0;
    results[QStringLiteral("velmora_ms")] =
        Measure::once([&] { imported = PersonImporter::importFile(db, xls).imported; });
    // Reading alone, the whole sheet at once: the part of the import the inserts overlap.
    results[QStringLiteral("read_ms")] = Measure::once([&] { PersonSheet::load(xls); });
    results[QStringLiteral("velmora_rows")] = imported;
  }
  {
    // The same import without a sync at its commit: what durable commits cost.
    QSqlDatabase db = freshDatabase(dir, QStringLiteral("unsynced"));
    Sql::exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    results[QStringLiteral("unsynced_ms")] =
        Measure::once([&] { PersonImporter::importFile(db, xls); });
  }
  results[QStringLiteral("shell_ms")] = shellImportMs(dir, rows);
  {
    // The old way: every row its own committed statement, the file synced each time.
    QSqlDatabase db = freshDatabase(dir, QStringLiteral("each"));
    Sql::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    Sql::exec(db, QStringLiteral("PRAGMA synchronous=FULL"));
    const int sample = 500;
    QSqlQuery insert = Sql::prepare(
        db, QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 证件号码) VALUES(?, ?, ?)"));
    const double ms = Measure::once([&] {
      for (int id = 1; id <= sample; ++id)
        Sql::run(insert, {id, QStringLiteral("王建国"), QStringLiteral("210102195001011234")});
    });
    results[QStringLiteral("each_ms")] = ms * rows / sample;
  }
  return results;
}

// --- report -------------------------------------------------------------------------------

Results measureReport(int persons) {
  Results results;
  QTextStream log(stderr);
  ensureRegister(persons, log);  // when the group runs on its own
  QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  warmUp();
  results[QStringLiteral("first_page_ms")] = Measure::once([&] {
    QWidget* window = WindowRegistry::show<DataReport1>();
    window->repaint();
    QCoreApplication::processEvents();
  });
  // The same window narrowed to a range in its options row, as the clerk would.
  auto* window = WindowRegistry::show<DataReport1>();
  const auto previewRange = [&](const QString& name, QDate from, QDate to, qint64 firstKey,
                                bool issued) {
    window->findChild<OptionalDateEdit*>(QStringLiteral("startDate"))->setOptionalDate(from);
    window->findChild<OptionalDateEdit*>(QStringLiteral("endDate"))->setOptionalDate(to);
    window->findChild<QLineEdit*>(QStringLiteral("txtFirst"))
        ->setText(firstKey > 0 ? QString::number(firstKey) : QString());
    window->findChild<QCheckBox*>(QStringLiteral("chkIssued"))->setChecked(issued);
    results[name] = Measure::once([&] {
      window->cmdPreview_Click();
      window->repaint();
      QCoreApplication::processEvents();
    });
  };
  previewRange(QStringLiteral("range_month_ms"), QDate(2016, 3, 1), QDate(2016, 3, 31), 0, false);
  previewRange(QStringLiteral("range_decade_ms"), QDate(2011, 1, 1), QDate(2020, 12, 31), 0, false);
  previewRange(QStringLiteral("range_keys_ms"), {}, {}, persons / 2, false);
  previewRange(QStringLiteral("range_issued_ms"), {}, {}, 0, true);
  RegistrationReport report(db);
  report.reload();
  QTemporaryDir dir;
  QPdfWriter writer(dir.filePath(QStringLiteral("report.pdf")));
  writer.setPageSize(QPageSize(QPageSize::A4));
  const int pages = report.pageCount();
  const int span = std::min(pages, 2000);
  int written = 0;
  const double ms = Measure::once([&] { written = report.print(writer, pages - span, pages - 1); });
  results[QStringLiteral("pdf_pages")] = written;
  results[QStringLiteral("pdf_pages_per_s")] = written / (ms / 1000.0);
  return results;
}

// --- statistics ---------------------------------------------------------------------------

QString statisticsPath(int persons) {
  return dataDir() + QStringLiteral("/statistics-v1-%1.db").arg(persons);
}

// The register with the certificates of its issued persons (every third), of four types, each
// with the moment of its issue, made once from the generated register.
void ensureStatisticsRegister(int persons, QTextStream& log) {
  ensureRegister(persons, log);
  if (QFileInfo::exists(statisticsPath(persons))) return;
  const QString partial = statisticsPath(persons) + QStringLiteral(".part");
  for (const char* end : {"", "-wal", "-shm"}) QFile::remove(partial + QLatin1String(end));
  QFile::copy(registerPath(persons), partial);
  log << "adding certificates to " << persons << " persons..." << Qt::endl;
  {
    DatabaseLocation location;
    location.path = partial;
    QSqlDatabase db = Database::open(location, QStringLiteral("certificates"));
    for (const char* type : {"再就业优惠证", "创业优惠证", "就业援助卡", "培训补贴证"})
      Sql::exec(db, QStringLiteral("INSERT INTO t_type(类型名称, 类型简介) VALUES(?, '')"),
                {QString::fromUtf8(type)});
    Sql::exec(db,
              QStringLiteral(
                  "INSERT OR IGNORE INTO t_favour(人员编号, 类型编号, 办理时间) SELECT 证件号码, "
                  "1 + 编号 % 4, datetime(登记时间, '+' || (编号 % 90) || ' days', "
                  "'+9 hours') FROM t_person WHERE 是否办理"));
    Sql::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    Sql::exec(db, QStringLiteral("ANALYZE"));
    db = QSqlDatabase();
    Database::close(QStringLiteral("certificates"));
  }
  QFile::rename(partial, statisticsPath(persons));
}

// The certificates of the statistics' register on the shared server, added once: those of
// the SQLite register (ensureStatisticsRegister), through the counting triggers.
void ensurePostgresCertificates(const QSqlDatabase& db, QTextStream& log) {
  const QStringList types = {QStringLiteral("再就业优惠证"), QStringLiteral("创业优惠证"),
                             QStringLiteral("就业援助卡"), QStringLiteral("培训补贴证")};
  if (Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_type WHERE 类型名称 = ?"),
                  {types.first()})
          .toInt() > 0)
    return;
  log << "adding certificates on the server..." << Qt::endl;
  Transaction transaction(db);
  Sql::exec(
      db,
      QStringLiteral("INSERT INTO t_type(类型名称, 类型简介) VALUES (?, ''), (?, ''), (?, ''), "
                     "(?, '')"),
      {types.at(0), types.at(1), types.at(2), types.at(3)});
  Sql::exec(db,
            QStringLiteral(
                "INSERT INTO t_favour(人员编号, 类型编号, 办理时间) SELECT 证件号码, (SELECT "
                "min(编号) FROM t_type WHERE 类型名称 = ?) + 编号 % 4, 登记时间 + (编号 % 90) * "
                "interval '1 day' + interval '9 hours' FROM t_person WHERE 是否办理 ON "
                "CONFLICT DO NOTHING"),
            {types.first()});
  transaction.commit();
  Sql::exec(db, QStringLiteral("VACUUM ANALYZE t_favour"));
}

// Each grouping over the whole register, over one year of registrations, and over days that
// begin and end inside months; beside them, the whole register counted without the kept counts.
Results measureStatistics(int persons) {
  QTextStream log(stderr);
  Results results;
  QSqlDatabase db;
  if (PostgresRegister::server()) {
    db = openRegister(persons, Database::kMainConnection);
    ensurePostgresCertificates(db, log);
  } else {
    ensureStatisticsRegister(persons, log);
    DatabaseLocation location;
    location.path = statisticsPath(persons);
    db = Database::open(location, Database::kMainConnection);
  }
  StatisticsQuery query(db);
  results[QStringLiteral("certificates")] =
      Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_favour")).toDouble();
  for (Grouping grouping : Groupings::all()) {
    const QString key = Groupings::key(grouping);
    results[key + QStringLiteral("_ms")] = Measure::median(3, [&] { query.count(grouping); });
    results[key + QStringLiteral("_year_ms")] =
        Measure::median(3, [&] { query.count(grouping, QDate(2015, 1, 1), QDate(2015, 12, 31)); });
    results[key + QStringLiteral("_days_ms")] =
        Measure::median(3, [&] { query.count(grouping, QDate(2015, 3, 17), QDate(2016, 8, 9)); });
    results[key + QStringLiteral("_register_ms")] = Measure::once(
        [&] { StatisticsQuery(db, StatisticsQuery::Source::Register).count(grouping); });
  }
  return results;
}

// --- export -------------------------------------------------------------------------------

// The whole register to .xlsx (its peak memory taken before the .csv runs), then to .csv, as
// `velmora-cli export` writes them: a read-only connection, the file put in place when whole.
Results measureExport(int persons) {
  Results results;
  DatabaseLocation location;
  location.path = registerPath(persons);
  QSqlDatabase db = Database::open(location, QStringLiteral("export"), Database::Missing::Refuse,
                                   Database::Access::ReadOnly);
  QTemporaryDir dir(dataDir() + QStringLiteral("/export-XXXXXX"));
  for (const QString& format : {QStringLiteral("xlsx"), QStringLiteral("csv")}) {
    const QString path = dir.filePath(QStringLiteral("persons.") + format);
    qint64 rows = 0;
    results[format + QStringLiteral("_ms")] =
        Measure::once([&] { rows = PersonExport::write(db, path).value_or(-1); });
    results[format + QStringLiteral("_rows")] = static_cast<double>(rows);
    results[format + QStringLiteral("_mib")] = QFileInfo(path).size() / (1024.0 * 1024.0);
    if (format == QLatin1String("xlsx"))
      results[QStringLiteral("xlsx_peak_mib")] = Measure::peakResidentMiB();
  }
  return results;
}

// --- start-up -------------------------------------------------------------------------------

int showEmptyWindow() {
  QWidget window;
  window.show();
  QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
  return QApplication::exec();
}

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
  else
    return 2;
  QTextStream out(stdout);
  for (auto it = results.cbegin(); it != results.cend(); ++it)
    out << it.key() << '=' << QString::number(it.value(), 'g', 17) << '\n';
  return 0;
}

// --- orchestration ----------------------------------------------------------------------

Results child(const QString& name, int persons) {
  QProcess process;
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), name, QString::number(persons)});
  process.waitForFinished(-1);
  Results results;
  const QStringList lines =
      QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const qsizetype at = line.indexOf(QLatin1Char('='));
    if (at > 0) results[line.left(at)] = line.mid(at + 1).toDouble();
  }
  if (results.isEmpty())
    fprintf(stderr, "measure %s failed: %s\n", qPrintable(name),
            process.readAllStandardError().constData());
  return results;
}

// The lines of the statistics: each grouping over the whole register (beside the register
// counted without the kept counts), one year, and days inside months.
void addStatistics(BenchTable& table, const Results& statistics, const QString& at) {
  const QString certificates = QStringLiteral("%1, %2 certificates")
                                   .arg(at)
                                   .arg(statistics.value(QStringLiteral("certificates")));
  const std::pair<QString, QString> spans[] = {
      {QStringLiteral("_ms"), QStringLiteral("all")},
      {QStringLiteral("_year_ms"), QStringLiteral("registered in one year")},
      {QStringLiteral("_days_ms"), QStringLiteral("registered 2015-3-17 to 2016-8-9")}};
  for (Grouping grouping : Groupings::all()) {
    const QString key = Groupings::key(grouping);
    for (const auto& [suffix, span] : spans) {
      const double ms = statistics.value(key + suffix, -1);
      const bool all = suffix == QLatin1String("_ms");
      table.add({QStringLiteral("statistics by %1 (%2)%3").arg(key, span, certificates), ms,
                 QStringLiteral("ms"),
                 all ? statistics.value(key + QStringLiteral("_register_ms"), -1) : -1,
                 all ? QStringLiteral("the register counted itself") : QString(),
                 QStringLiteral("< 300 ms"), ms >= 0 && ms < 300});
    }
  }
}

double sqliteShell(int persons, const QString& statement) {
  return Measure::command(QStringLiteral("sqlite3"), {registerPath(persons), statement}, 3);
}

// The measures that mean the same on a shared server, against the cluster of
// VELMORA_BENCH_POSTGRES: the generated register copied in, each group in its child as on
// SQLite, and psql running the same statement as the baseline where there is one.
int orchestratePostgres(const DatabaseLocation& server) {
  QTextStream log(stderr);
  const int large = qEnvironmentVariableIntValue("VELMORA_BENCH_PERSONS") > 0
                        ? qEnvironmentVariableIntValue("VELMORA_BENCH_PERSONS")
                        : 1000000;
  const int importRows = 65535;
  ensureRegister(large, log);
  const PostgresRegister registered(server, large);
  registered.ensure(registerPath(large), log);
  ensureXlsxWorkbook(importRows, log);
  BenchTable table;
  const QString at = QStringLiteral(", %1 persons, PostgreSQL").arg(large);
  auto add = [&](const QString& what, double value, const QString& unit, double baseline = -1,
                 const QString& baselineName = {}) {
    table.add({what + at, value, unit, baseline, baselineName, QStringLiteral("(no budget)"),
               value >= 0});
  };

  log << "grids..." << Qt::endl;
  const double countMs = registered.psqlMs(QStringLiteral("select count(*) from t_person"));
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
  add(QStringLiteral("identity-number look-up"), lookup.value(QStringLiteral("lookup_ms"), -1),
      QStringLiteral("ms"),
      registered.psqlMs(
          QStringLiteral("select * from t_person where 证件号码 = '210102195001011234'")),
      QStringLiteral("psql"));
  add(QStringLiteral("one certificate issue with its look-up, committed"),
      lookup.value(QStringLiteral("issue_ms"), -1), QStringLiteral("ms"),
      lookup.value(QStringLiteral("issue_unsynced_ms"), -1),
      QStringLiteral("same issue, commit not synced"));
  add(QStringLiteral("one certificate issue: round trips to the server"),
      lookup.value(QStringLiteral("issue_round_trips"), -1), QStringLiteral("round trips"));

  log << "xlsx import..." << Qt::endl;
  const Results xlsx = child(QStringLiteral("xlsximport"), importRows);
  add(QStringLiteral("import of a 65,535-row .xlsx into an empty database (%1 rows stored)")
          .arg(xlsx.value(QStringLiteral("rows"))),
      xlsx.value(QStringLiteral("ms"), -1), QStringLiteral("ms"));

  log << "statistics..." << Qt::endl;
  addStatistics(table, child(QStringLiteral("statistics"), large), at);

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
  for (int persons : {10000, 100000, large}) ensureRegister(persons, log);
  ensureWorkbook(importRows, log);
  // The largest sheet a workbook holds: the header and 1,048,575 persons.
  const int largeXlsxRows = 1048575;
  for (int rows : {importRows, largeXlsxRows}) ensureXlsxWorkbook(rows, log);
  BenchTable table;
  const QString at = QStringLiteral(", %1 persons").arg(large);
  const double shellStart = Measure::command(
      QStringLiteral("sqlite3"), {QStringLiteral(":memory:"), QStringLiteral("select 1")}, 5);
  auto shell = [&](int persons, const QString& statement) {
    return std::max(0.01, sqliteShell(persons, statement) - shellStart);
  };

  log << "import..." << Qt::endl;
  const Results import = child(QStringLiteral("import"), importRows);
  const double importMs = import.value(QStringLiteral("velmora_ms"));
  table.add({QStringLiteral("import of a 65,535-row workbook (durable commit)"), importMs,
             QStringLiteral("ms"), import.value(QStringLiteral("shell_ms")),
             QStringLiteral("sqlite3 .import of the CSV"),
             QStringLiteral("< 1000 ms, ≤ 2× baseline"),
             importMs < 1000 && importMs <= 2 * import.value(QStringLiteral("shell_ms")) &&
                 import.value(QStringLiteral("velmora_rows")) == importRows});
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
  table.add({QStringLiteral("import: cost of the durable commit"), importMs, QStringLiteral("ms"),
             import.value(QStringLiteral("unsynced_ms")),
             QStringLiteral("same import, commit not synced"), QStringLiteral("(no budget)"),
             true});
  table.add({QStringLiteral("import: reading the workbook alone (overlapped by the inserts)"),
             import.value(QStringLiteral("read_ms")), QStringLiteral("ms"), importMs,
             QStringLiteral("whole import"), QStringLiteral("(reference for the line above)"),
             true});

  log << "xlsx import..." << Qt::endl;
  for (const auto& [rows, label, budgetMs, budgetMiB] :
       {std::tuple{importRows, "65,535", 1500.0, 0.0},
        std::tuple{largeXlsxRows, "1,048,576", 20000.0, 200.0}}) {
    const Results xlsx = child(QStringLiteral("xlsximport"), rows);
    const double ms = xlsx.value(QStringLiteral("ms"));
    const bool complete = xlsx.value(QStringLiteral("rows")) == rows;
    const QString what = QStringLiteral("import of a %1-row .xlsx (durable commit)").arg(label);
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
  ensureHostileXlsxWorkbook(log);
  {
    const Results hostile = child(QStringLiteral("hostileimport"), 0);
    const double peak = hostile.value(QStringLiteral("peak_mib"));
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
  for (const SearchRange& range : searchRanges()) {
    for (const auto& [key, name, substring] : searches(words)) {
      const QString prefix = key + u'_' + range.key;
      // Until the clerk sees rows: when none were shown at once, until the answer was read.
      const double shown = search.value(prefix + QStringLiteral("_shown"));
      const double value = search.value(
          prefix + (shown > 0 ? QStringLiteral("_ms") : QStringLiteral("_counted_ms")));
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
  const double lookupMs = lookup.value(QStringLiteral("lookup_ms"));
  table.add(
      {QStringLiteral("identity-number look-up") + at, lookupMs, QStringLiteral("ms"),
       shell(large, QStringLiteral("select * from t_person where 证件号码 = '210102195001011234'")),
       QStringLiteral("sqlite3 shell"), QStringLiteral("< 1 ms"), lookupMs < 1});
  const double issueMs = lookup.value(QStringLiteral("issue_ms"));
  table.add({QStringLiteral("one certificate issue (both writes, durable commit)") + at, issueMs,
             QStringLiteral("ms"), lookup.value(QStringLiteral("issue_unsynced_ms")),
             QStringLiteral("same issue, commit not synced"), QStringLiteral("(no budget)"), true});

  log << "report..." << Qt::endl;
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
    table.add({QStringLiteral("report: first preview page, one month of 登记时间") + of, month,
               QStringLiteral("ms"), report.value(QStringLiteral("range_decade_ms")),
               QStringLiteral("ten years of 登记时间"), QStringLiteral("< 300 ms"), month < 300});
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
  ensureStatisticsRegister(large, log);
  const Results statistics = child(QStringLiteral("statistics"), large);
  addStatistics(table, statistics, QStringLiteral(", %1 persons").arg(large));

  log << "export..." << Qt::endl;
  {
    const Results exported = child(QStringLiteral("export"), large);
    QTemporaryDir dir(dataDir() + QStringLiteral("/export-XXXXXX"));
    // The same rows and columns as CSV from the sqlite3 shell, straight to a file.
    const double shellMs = Measure::command(
        QStringLiteral("sqlite3"),
        {QStringLiteral("-csv"), QStringLiteral("-header"), QStringLiteral("-cmd"),
         QStringLiteral(".once ") + dir.filePath(QStringLiteral("shell.csv")), registerPath(large),
         QStringLiteral("select * from t_person order by 编号")},
        1);
    const QString baseline = QStringLiteral("sqlite3 shell, CSV of the same rows");
    const bool whole = exported.value(QStringLiteral("xlsx_rows")) == large &&
                       exported.value(QStringLiteral("csv_rows")) == large;
    const double xlsxMs = exported.value(QStringLiteral("xlsx_ms"));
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

  addMigration(table, log);

  log << "start-up..." << Qt::endl;
  const QString velmora = QStringLiteral(VELMORA_BUILD_DIR "/velmora");
  qputenv("VELMORA_EXIT_WHEN_SHOWN", "1");
  const double startMs =
      Measure::command(velmora, {QStringLiteral("--database"), registerPath(large)}, 5);
  const double emptyMs = Measure::command(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--measure"), QStringLiteral("emptywindow"), QStringLiteral("0")}, 5);
  table.add({QStringLiteral("start-up to the login window shown") + at, startMs,
             QStringLiteral("ms"), emptyMs, QStringLiteral("empty Qt window"),
             QStringLiteral("< 300 ms"), startMs > 0 && startMs < 300});

  QTextStream out(stdout);
  out << '\n' << table.render();
  out << (table.allHold() ? "every budget line holds\n" : "some budget lines do not hold\n");
  return 0;
}

// An old register of the previous program (an Access 2000 file written by the fixture script)
// brought across by velmora-cli migrate into a new SQLite database, against mdb-export reading
// its persons alone.
void addMigration(BenchTable& table, QTextStream& log) {
  constexpr int kPersons = 100000, kCertificates = 30000;
  log << "migration..." << Qt::endl;
  QDir().mkpath(dataDir());
  const QString old = dataDir() + QStringLiteral("/old-register-%1.mdb").arg(kPersons);
  if (!QFileInfo::exists(old)) {
    QProcess::execute(QStringLiteral("python3"),
                      {QStringLiteral(VELMORA_SOURCE_DIR "/tests/fixtures/make-access-fixtures"),
                       QStringLiteral("--register"), old, QString::number(kPersons),
                       QString::number(kCertificates)});
  }
  QTemporaryDir dir(dataDir() + QStringLiteral("/migrate-XXXXXX"));
  const double migrateMs =
      Measure::command(QStringLiteral(VELMORA_BUILD_DIR "/velmora-cli"),
                       {QStringLiteral("migrate"), old, QStringLiteral("--database"),
                        dir.filePath(QStringLiteral("v.db"))},
                       1);
  const double readMs =
      Measure::command(QStringLiteral("mdb-export"), {old, QStringLiteral("t_person")}, 1);
  table.add({QStringLiteral("migrate an old Access register (%1 persons, %2 certificates)")
                 .arg(kPersons)
                 .arg(kCertificates),
             migrateMs, QStringLiteral("ms"), readMs,
             QStringLiteral("mdb-export of t_person alone"), QStringLiteral("< 10000 ms"),
             migrateMs > 0 && migrateMs < 10000});
}

}  // namespace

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
