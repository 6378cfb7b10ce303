// The grids, look-ups and searches over a large register.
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
SearchWords searchWords(const QSqlDatabase& db) {
  const QString name =
      Sql::scalar(db,
                  QStringLiteral("SELECT 人员姓名 FROM t_person WHERE 编号 >= ? AND "
                                 "length(人员姓名) = 4 ORDER BY 编号 LIMIT 1"),
                  {500000})
          .toString();
  return {name, name.left(3), name.left(2), name.mid(1, 1)};
}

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

}  // namespace Bench
