/*
 * Tests the registration report from its page arithmetic up to the files and log lines it leaves
 * behind. ReportLayout's paging is checked as plain numbers. ReportRows and its Cursor are checked
 * against hand-counted persons. Written PDFs are read back through the pdftotext, pdfinfo and
 * pdffonts tools. The DataReport1 window is driven with its file and printer dialogs replaced by
 * scripted choosers, and the command-line report is run as a separate program. Each test makes its
 * own TestDatabase and writes its outputs into the one temporary folder `dir_`, so file names must
 * differ between tests. cleanup() closes windows and clears the choosers after every test, so a
 * lambda holding one test's locals is never called by the next.
 */
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <optional>

#include "cli/CliRunner.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/LongRemarks.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "reports/DataReport1.h"
#include "reports/RegistrationReport.h"
#include "reports/ReportDialogs.h"
#include "reports/ReportLayout.h"
#include "reports/ReportLog.h"
#include "reports/ReportPreview.h"
#include "reports/ReportRows.h"
#include "reports/ReportsWindows.h"
#include "shell/Fonts.h"
#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/WindowRegistry.h"
#include "support/Patience.h"
#include "support/SmallDisk.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"
#include "support/WidgetFinder.h"

namespace {

// The report day given to every RegistrationReport built here; kDayText is the long form the
// report prints for it, which tests search for and count to prove the date closes only the last
// page.
const QDate kDay(2026, 12, 12);
const QString kDayText = QStringLiteral("2026年12月12日");

// Adds a person; `values` overrides the ordinary ones by column name.
void addPerson(const QString& name, bool issued = false, const QVariantMap& values = {}) {
  // Keys are the table's column names. A QVariantMap keeps its keys sorted, so keys() and values()
  // walk in the same order and each placeholder below meets the value of its own column.
  QVariantMap row = {
      {QStringLiteral("人员姓名"), name},
      {QStringLiteral("人员性别"), QStringLiteral("男")},
      {QStringLiteral("人员年龄"), QStringLiteral("45")},
      {QStringLiteral("出生年月"), QDate(1961, 3, 5)},
      {QStringLiteral("前工作单位"), QStringLiteral("第一棉纺厂")},
      {QStringLiteral("人员职称"), QStringLiteral("工程师")},
      {QStringLiteral("下岗时间"), QDate(2005, 6, 30)},
      {QStringLiteral("下岗原因"), QStringLiteral("企业改制")},
      {QStringLiteral("所在城市"), QStringLiteral("北京")},
      {QStringLiteral("所在区"), QStringLiteral("朝阳区")},
      {QStringLiteral("详细地址"), QStringLiteral("建国路88号")},
      {QStringLiteral("邮政编码"), QStringLiteral("100022")},
      {QStringLiteral("家庭电话"), QStringLiteral("010-12345678")},
      {QStringLiteral("手机"), QStringLiteral("13800138000")},
      {QStringLiteral("登记时间"), QDate(2006, 12, 8)},
      {QStringLiteral("证件类型"), QStringLiteral("身份证")},
      {QStringLiteral("证件号码"), QStringLiteral("110105196103051234")},
      {QStringLiteral("是否办理"), issued},
      {QStringLiteral("备注"), QString(QLatin1String(""))},
  };
  // insert() replaces an ordinary value of the same column and adds columns the defaults lack,
  // such as 编号 to give the person a chosen key.
  for (auto it = values.begin(); it != values.end(); ++it) row.insert(it.key(), it.value());
  // One "?" per column, so the count of placeholders always matches the bound values, however many
  // overrides were added.
  QStringList marks(row.size(), QStringLiteral("?"));
  // Writes through MainDatabase() rather than a handle passed in; the tests call this only after
  // making their TestDatabase.
  Sql::exec(MainDatabase(),
            QStringLiteral("INSERT INTO t_person(") + row.keys().join(QLatin1Char(',')) +
                QStringLiteral(") VALUES(") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
            row.values());
}

void addPersons(int count) {
  // The n-th person added is named 人员n号, which later checks use to find a person by position, for
  // example 人员5号 as the last of five.
  for (int i = 1; i <= count; ++i) addPerson(QStringLiteral("人员%1号").arg(i));
}

// Runs a tool and returns its standard output decoded as UTF-8, waiting no longer than
// Patience::kHangMilliseconds. A tool that is missing or too slow yields whatever text it managed,
// often none, so the caller's comparison fails instead of the test hanging.
QString run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(Patience::kHangMilliseconds);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF (or of pages first..last of it), as a reader's search would see it.
QString pdfText(const QString& path, int first = 0, int last = 0) {
  // "-layout" keeps text that stands side by side on one output line, which the line-by-line
  // checks of valuesKeepQuotesAndLines depend on.
  QStringList args = {QStringLiteral("-layout")};
  // Page numbers are 1-based; 0 means the bound was not given, so pdfText(path) reads every page
  // and pdfText(path, 2, 2) only the second.
  if (first > 0) args << QStringLiteral("-f") << QString::number(first);
  if (last > 0) args << QStringLiteral("-l") << QString::number(last);
  // The final "-" makes the tool write to standard output, which run() collects.
  return run(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
}

int pdfPages(const QString& path) {
  // Reads the "Pages:" line of pdfinfo's report.
  const QString info = run(QStringLiteral("pdfinfo"), {path});
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  // -1 when no such line is found, as for a file that is not a PDF, so a comparison with any real
  // page count fails.
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Closes the report windows before the test's database goes (declare it after the database).
struct WindowsClosed {
  // Locals are destroyed in reverse order of declaration, so a WindowsClosed declared after the
  // TestDatabase runs first and the windows go while their database still exists. settle() then
  // lets the deferred deletions of the closed windows happen.
  ~WindowsClosed() {
    WindowRegistry::closeAll();
    settle();
  }
};

// The command line is given the display form of a Postgres location, and the file path for any
// other engine.
QString databaseArgument(const TestDatabase& database) {
  return database.location().engine == DatabaseLocation::Engine::Postgres
             ? database.location().display()
             : database.location().path;
}

// The size of what a running program has open in a folder; -1 while it has nothing there
// (a file made without a name counts, as "/proc" shows it in that folder too).
qint64 openInFolder(qint64 pid, const QString& folder) {
  // Each entry of /proc/<pid>/fd is a link to a file the process holds open. QFileInfo::size()
  // follows the link, so the value returned is the current size of the open file itself.
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QFileInfo& fd :
       fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    // The trailing '/' keeps a sibling such as ".../cancelled2" from matching ".../cancelled". The
    // links point to resolved paths, so callers pass a canonical folder.
    if (fd.symLinkTarget().startsWith(folder + QLatin1Char('/'))) return fd.size();
  }
  // No open file in the folder; callers treat -1 and 0 alike as "nothing written yet".
  return -1;
}

// Gives a folder its write permission back, so the test's temporary folder can go.
struct WritableAgain {
  // Empty while the test has not taken the folder's write permission away; the destructor then
  // leaves the folder alone.
  QString folder;
  ~WritableAgain() {
    // Restores owner read, write and execute, enough for QTemporaryDir to remove the folder and
    // what is in it.
    if (!folder.isEmpty())
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

// Eight persons around the edges of the ranges: key 5 is missing, 辛九 was registered on no
// day, and every other person holds a certificate.
void addRangeFixture() {
  // One fixture person: its chosen key, name, day of registration (invalid for none) and whether
  // it holds a certificate.
  struct Row {
    int key;
    const char* name;
    QDate registered;
    bool issued;
  };
  // Keys 1 to 9 with 5 missing; registrations fall on 2006-12-7 to 12-11, one on 2007-1-1 and one
  // on none, so date bounds can be tried inclusive at both ends and across the year's end.
  const Row rows[] = {
      {1, "甲一", QDate(2006, 12, 7), true},  {2, "乙二", QDate(2006, 12, 8), false},
      {3, "丙三", QDate(2006, 12, 8), true},  {4, "丁四", QDate(2006, 12, 9), false},
      {6, "戊六", QDate(2006, 12, 10), true}, {7, "己七", QDate(2006, 12, 11), false},
      {8, "庚八", QDate(2007, 1, 1), true},   {9, "辛九", QDate(), false}};
  for (const Row& row : rows)
    addPerson(QString::fromUtf8(row.name), row.issued,
              {{QStringLiteral("编号"), row.key},
               {QStringLiteral("登记时间"), row.registered.isValid()
                                                ? QVariant(row.registered)
                                                : QVariant(QMetaType::fromType<QDate>())}});
}

// Index of the name column among the layout's fields, looked up on each call; -1 if the layout
// printed no name.
int nameField() {
  for (int i = 0; i < ReportLayout::fields().size(); ++i)
    if (ReportLayout::fields()[i].column == QStringLiteral("人员姓名")) return i;
  return -1;
}

QStringList namesOf(const QVector<ReportPerson>& persons) {
  QStringList names;
  // Each person's printed name, in the order the read returned them.
  for (const ReportPerson& person : persons) names << person.value(nameField());
  return names;
}

// The names a PDF prints, in order, among those of the range fixture.
QStringList namesIn(const QString& pdf) {
  // Finds the first place each fixture name appears in the whole PDF; this relies on every name
  // being printed at most once.
  const QString text = pdfText(pdf);
  // A map keyed by text position returns its values sorted by position, that is, in print order.
  // Names not printed are simply left out, so a range's PDF yields exactly its persons.
  QMap<qsizetype, QString> byPlace;
  for (const char* name : {"甲一", "乙二", "丙三", "丁四", "戊六", "己七", "庚八", "辛九"}) {
    const qsizetype at = text.indexOf(QString::fromUtf8(name));
    if (at >= 0) byPlace.insert(at, QString::fromUtf8(name));
  }
  return byPlace.values();
}

// The log's lines of the report leaving the program, as "account|action|key|details", oldest
// first.
QStringList reportLines(const QSqlDatabase& db) {
  // Only the two report actions are read, ordered by the log's own key, so the oldest line comes
  // first.
  QStringList result;
  QSqlQuery query = Sql::exec(db,
                              QStringLiteral("SELECT 账号, 操作, 记录, 内容 FROM t_log WHERE 操作 "
                                             "IN (?, ?) ORDER BY 编号"),
                              {AuditLog::kReportPdf, AuditLog::kReportPrinted});
  while (query.next())
    result << QStringList{query.value(0).toString(), query.value(1).toString(),
                          query.value(2).toString(), query.value(3).toString()}
                  .join(QLatin1Char('|'));
  return result;
}

// The account signed in for one test.
struct SignedIn {
  // Sets the session's account for the test's lifetime; the destructor clears it so a later test
  // does not inherit it.
  explicit SignedIn(const QString& account) { Session::setAccount(account); }
  ~SignedIn() { Session::setAccount({}); }
};

}  // namespace

// QTest runs each private slot below as a test in declaration order; a slot ending in _data
// supplies the rows its namesake runs once per row, and cleanup() runs after each test function.
class ReportsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void pagesFollowTheLayout_data();
  void pagesFollowTheLayout();
  void emptyRegisterGivesTitleAndDateOnly();
  void issuedAndUnissuedPersonsBothAppearInKeyOrder();
  void valuesKeepQuotesAndLines();
  void everyLineOfLongRemarksIsPrinted();
  void remarksLongerThanAPageTakeOnePage();
  void longRemarksAreFoundByPositionThroughTheirIndex();
  void pdfPageCountFollowsTheLayout_data();
  void pdfPageCountFollowsTheLayout();
  void fontsAreEmbedded();
  void pageReadsMatchTheWholeRegister();
  void rangeSelectsItsPersons_data();
  void rangeSelectsItsPersons();
  void rangeReadsManyPersonsByKey();
  void windowPreviewsAndExportsARange();
  void cancelledExportLeavesNoFile();
  void closingTheWindowStopsItsExport();
  void windowPreviewsNavigatesAndRereads();
  void previewFitsWidthAndPage_data();
  void previewFitsWidthAndPage();
  void windowExportsAndPrints();
  void pageCounterFollowsTheClerkToTheLastPage_data();
  void pageCounterFollowsTheClerkToTheLastPage();
  void exportRefusesNamesNoFileCanCarry_data();
  void exportRefusesNamesNoFileCanCarry();
  void windowReportsAFailedReadAndStaysUsable();
  void cliWritesTheReport();
  void cliRefusesBadArguments_data();
  void cliRefusesBadArguments();
  void failedWriteKeepsTheEarlierFile_data();
  void failedWriteKeepsTheEarlierFile();
  void cliStoppedMidwayKeepsTheEarlierFile();
  void everyPageNamesWhoPrintedItAndWhen_data();
  void everyPageNamesWhoPrintedItAndWhen();
  void reportLeavingTheProgramIsLogged_data();
  void reportLeavingTheProgramIsLogged();
  void paperPrintIsLoggedWithItsPrinter();

 private:
  // One temporary folder for the whole run, removed with the test object; every test writes its
  // files here under names of its own.
  QTemporaryDir dir_;
};

// Fonts are installed before any report is laid out or written, and the reports windows are
// registered so WindowRegistry::show("DataReport1") can create one.
void ReportsTest::initTestCase() {
  Fonts::install();
  registerReportsWindows();
}

// Runs after every test, even one that failed before its WindowsClosed was declared. Clearing both
// choosers matters because their lambdas capture the finished test's locals by reference.
void ReportsTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
  ReportDialogs::setPdfFileChooser({});
  ReportDialogs::setPrinterChooser({});
}

// Expected pages for a paper height and a person count. On A4 a page holds two persons and the
// report day fits on the last one: five persons give pages of 2, 2 and 1.
void ReportsTest::pagesFollowTheLayout_data() {
  QTest::addColumn<double>("paperHeight");
  QTest::addColumn<qint64>("persons");
  QTest::addColumn<int>("pages");
  QTest::addColumn<int>("lastPagePersons");
  const double a4 = 297;
  QTest::newRow("A4, nobody") << a4 << qint64(0) << 1 << 0;
  QTest::newRow("A4, one") << a4 << qint64(1) << 1 << 1;
  QTest::newRow("A4, two") << a4 << qint64(2) << 1 << 2;
  QTest::newRow("A4, three") << a4 << qint64(3) << 2 << 1;
  QTest::newRow("A4, five") << a4 << qint64(5) << 3 << 1;
  // 1000000 persons give 500000 full pages with two on the last; the count is a qint64 so large
  // registers are covered.
  QTest::newRow("A4, a million") << a4 << qint64(1000000) << 500000 << 2;
  // 208 mm inside the margins: two blocks below the title, but then no room for the date.
  QTest::newRow("short, two") << 258.8 << qint64(2) << 2 << 0;
  // One person still leaves room for the date on the first page of the short paper.
  QTest::newRow("short, one") << 258.8 << qint64(1) << 1 << 1;
  // Four persons on the short paper: two on the first page, two and the date on the second, so a
  // page after the first holds more below its top than the first page does below the title.
  QTest::newRow("short, four") << 258.8 << qint64(4) << 2 << 2;
  // Too short for the title and a block: the title alone, the block, then the date.
  QTest::newRow("tiny, one") << 150.0 << qint64(1) << 3 << 0;
}

// Builds a 210 mm wide layout of the given height and checks the page count, the last page's
// persons, that each page begins where the previous one ended, and that only the last page carries
// the closing date.
void ReportsTest::pagesFollowTheLayout() {
  QFETCH(double, paperHeight);
  QFETCH(qint64, persons);
  QFETCH(int, pages);
  QFETCH(int, lastPagePersons);
  const ReportLayout layout(QPageSize(QSizeF(210, paperHeight), QPageSize::Millimeter));
  QCOMPARE(layout.pageCount(persons), pages);
  QCOMPARE(layout.personsOn(pages - 1, persons), lastPagePersons);
  qint64 total = 0;
  // At most ten pages are walked, so the million-person row checks only its first ten.
  for (int page = 0; page < qMin(pages, 10); ++page) {
    QCOMPARE(layout.firstPerson(page), total);
    total += layout.personsOn(page, persons);
    QCOMPARE(layout.footerOn(page, persons), page == pages - 1);
  }
  // The running total can equal the person count only when every page was walked.
  if (pages <= 10) QCOMPARE(total, persons);
}

void ReportsTest::emptyRegisterGivesTitleAndDateOnly() {
  TestDatabase database;
  const QString path = dir_.filePath(QStringLiteral("empty.pdf"));
  // writePdf returns the number of pages written; an empty register still makes one page.
  QCOMPARE(RegistrationReport(database.db(), kDay).writePdf(path), 1);
  const QString text = pdfText(path);
  QVERIFY(text.contains(QStringLiteral("失业人员登记表")));
  QVERIFY(text.contains(kDayText));
  // The name label belongs to a person's block, so its absence shows no block was drawn.
  QVERIFY(!text.contains(QStringLiteral("人员姓名:")));
  QCOMPARE(pdfPages(path), 1);
}

void ReportsTest::issuedAndUnissuedPersonsBothAppearInKeyOrder() {
  TestDatabase database;
  // Keys 9 and 4 are added in the opposite order to how they must print; one holds a certificate
  // and one does not, and the full report shows both.
  addPerson(QStringLiteral("后者"), true, {{QStringLiteral("编号"), 9}});
  addPerson(QStringLiteral("前者"), false, {{QStringLiteral("编号"), 4}});
  const QString path = dir_.filePath(QStringLiteral("both.pdf"));
  RegistrationReport(database.db(), kDay).writePdf(path);
  const QString text = pdfText(path);
  QVERIFY(text.contains(QStringLiteral("后者")));
  QVERIFY(text.contains(QStringLiteral("前者")));
  QVERIFY(text.indexOf(QStringLiteral("前者")) < text.indexOf(QStringLiteral("后者")));
  // Every label, every value in its printed form; dates in the short form.
  for (const ReportField& field : ReportLayout::fields()) QCOMPARE(text.count(field.label), 2);
  // Dates print without leading zeros: 1961-03-05 reads as 1961-3-5.
  for (const QString& value :
       {QStringLiteral("1961-3-5"), QStringLiteral("2005-6-30"), QStringLiteral("2006-12-8"),
        QStringLiteral("110105196103051234"), QStringLiteral("13800138000"),
        QStringLiteral("第一棉纺厂"), QStringLiteral("朝阳区")})
    QCOMPARE(text.count(value), 2);
  // Neither the certificate flag nor the key is printed, under its label or otherwise.
  QVERIFY(!text.contains(QStringLiteral("是否办理")));
  QVERIFY(!text.contains(QStringLiteral("编号")));
}

void ReportsTest::valuesKeepQuotesAndLines() {
  TestDatabase database;
  // Quotes in the name and the remarks, a CRLF in the remarks, an LF in the address, and nulls in
  // a text and a date column.
  addPerson(QStringLiteral("O'Brien \"老王\""), false,
            {{QStringLiteral("备注"), QStringLiteral("第一行说明\r\n第二行 it's \"好\"")},
             {QStringLiteral("详细地址"), QStringLiteral("东路\n9号")},
             {QStringLiteral("人员职称"), QVariant()},
             {QStringLiteral("出生年月"), QVariant()}});
  const QString path = dir_.filePath(QStringLiteral("quotes.pdf"));
  RegistrationReport(database.db(), kDay).writePdf(path);
  const QStringList lines = pdfText(path).split(QLatin1Char('\n'));
  // Returns the first output line containing `part`, or an empty string when none does, which the
  // checks below then fail on.
  auto lineWith = [&](const QString& part) {
    for (const QString& line : lines)
      if (line.contains(part)) return line;
    return QString();
  };
  QVERIFY(lineWith(QStringLiteral("人员姓名:")).contains(QStringLiteral("O'Brien \"老王\"")));
  // The remarks keep their two lines; a one-line field shows its lines side by side.
  QVERIFY(lineWith(QStringLiteral("备注:")).contains(QStringLiteral("第一行说明")));
  QVERIFY(!lineWith(QStringLiteral("第二行")).isEmpty());
  QVERIFY(lineWith(QStringLiteral("第二行")).contains(QStringLiteral("it's \"好\"")));
  QVERIFY(!lineWith(QStringLiteral("第二行")).contains(QStringLiteral("备注:")));
  // A one-line field joins its lines with a space: "东路\n9号" prints as "东路 9号".
  QVERIFY(lineWith(QStringLiteral("详细地址:")).contains(QStringLiteral("东路 9号")));
  // Empty (Null) values print nothing.
  QCOMPARE(
      lineWith(QStringLiteral("出生年月:")).split(QLatin1Char(' '), Qt::SkipEmptyParts).first(),
      QStringLiteral("出生年月:"));
}

// Five lines of remarks: the block grows by three lines and each line prints on its own.
void ReportsTest::everyLineOfLongRemarksIsPrinted() {
  const QString remarks = QStringLiteral("第一行\n第二行\r\n第三行\n第四行\n第五行");
  // remarkLines splits on LF and on CRLF alike and leaves no stray carriage return behind.
  QCOMPARE(ReportLayout::remarkLines(remarks),
           (QStringList{"第一行", "第二行", "第三行", "第四行", "第五行"}));
  const ReportLayout layout;
  // Up to two remark lines fit in the ordinary block; each line beyond adds kLineHeight, so five
  // lines add three.
  QCOMPARE(layout.detailHeight(5), ReportLayout::kDetail + 3 * ReportLayout::kLineHeight);
  QCOMPARE(layout.detailHeight(2), ReportLayout::kDetail);

  TestDatabase database;
  addPerson(QStringLiteral("甲"), false, {{QStringLiteral("备注"), remarks}});
  addPerson(QStringLiteral("乙"));
  const QString path = dir_.filePath(QStringLiteral("remarks.pdf"));
  // Reloaded for the day before writing; report.layout() below is read after that load.
  RegistrationReport report(database.db(), kDay);
  report.reload(kDay);
  report.writePdf(path);
  const QStringList lines = pdfText(path).split(QLatin1Char('\n'));
  const QStringList printed = ReportLayout::remarkLines(remarks);
  QStringList found;
  // Counts how many remark lines each output line contains, collecting them in print order, so
  // both order and separation are checked.
  for (const QString& line : lines) {
    int on = 0;
    for (const QString& remark : printed)
      if (line.contains(remark)) {
        found << remark;
        ++on;
      }
    QVERIFY2(on <= 1, qPrintable(line));  // never two remark lines joined on one
  }
  QCOMPARE(found, printed);
  // The second person's block starts below the taller first one, on the same page.
  QCOMPARE(report.layout().personsOn(0, 2), 2);
  QCOMPARE(pdfText(path).count(QStringLiteral("人员姓名:")), 2);
}

// Remarks longer than a page: the block is as tall as a page holds and stands on a page of
// its own; what does not fit ends in an ellipsis.
void ReportsTest::remarksLongerThanAPageTakeOnePage() {
  QStringList many;
  for (int i = 1; i <= 200; ++i) many << QStringLiteral("备注第%1行").arg(i);
  ReportLayout layout;
  // detailHeight caps the block at what a page body holds: no taller than the first page's body or
  // a later page's, yet within one line and a report header of the later page's full body.
  const double tallest = layout.detailHeight(200);
  QVERIFY(tallest <= layout.bodyHeight(0));
  QVERIFY(tallest <= layout.bodyHeight(1));
  QVERIFY(tallest > layout.bodyHeight(1) - ReportLayout::kLineHeight - ReportLayout::kReportHeader);
  // Marks position 1 of three persons as having 200 remark lines; the tall person then starts page
  // 1 alone and the third person moves to page 2.
  layout.setLongRemarks({{1, 200}}, 3);
  QCOMPARE(layout.firstPerson(1), 1);
  QCOMPARE(layout.personsOn(0, 3), 1);
  QCOMPARE(layout.personsOn(1, 3), 1);
  QCOMPARE(layout.personsOn(2, 3), 1);

  TestDatabase database;
  addPerson(QStringLiteral("甲"));
  addPerson(QStringLiteral("乙"), false, {{QStringLiteral("备注"), many.join('\n')}});
  addPerson(QStringLiteral("丙"));
  RegistrationReport report(database.db(), kDay);
  report.reload(kDay);
  const QString path = dir_.filePath(QStringLiteral("tall.pdf"));
  // The file's page count, the written count and the report's own count must all agree.
  QCOMPARE(report.writePdf(path), report.pageCount());
  QCOMPARE(pdfPages(path), report.pageCount());
  const QString second = pdfText(path, 2, 2);
  QVERIFY(second.contains(QStringLiteral("乙")));
  QVERIFY(second.contains(QStringLiteral("备注第%1行").arg(layout.remarkLinesFitting() - 1)));
  QVERIFY(!second.contains(QStringLiteral("备注第200行")));
  QVERIFY(second.contains(QStringLiteral("…")));
  QVERIFY(pdfText(path, 3, 3).contains(QStringLiteral("丙")));
}

// Only remarks that may need a third line are looked at, through their own index, and each
// is placed by its position in key order, gaps in the keys or not.
void ReportsTest::longRemarksAreFoundByPositionThroughTheirIndex() {
  TestDatabase database;
  // A remark exactly kShortRemarks characters long; the next entry is one character longer.
  const QString forty(ReportLayout::kShortRemarks, QChar(0x5B57));
  // Positions 0 to 6: empty, two lines, exactly the limit, one over it, empty, lines split by
  // U+2028, lines split by a lone CR.
  const QStringList remarks = {QString(),
                               QStringLiteral("甲\n乙"),
                               forty,
                               forty + QStringLiteral("字"),
                               QString(),
                               QStringLiteral("甲") + QChar::LineSeparator + QStringLiteral("乙"),
                               QStringLiteral("甲\r乙")};
  for (int i = 0; i < 9; ++i) addPerson(QStringLiteral("人员%1号").arg(i));
  // Keys 1..9; 2 and 5 deleted leave 1 3 4 6 7 8 9 at positions 0..6.
  Sql::exec(database.db(), QStringLiteral("DELETE FROM t_person WHERE 编号 IN (2, 5)"));
  const QList<qint64> keys = {1, 3, 4, 6, 7, 8, 9};
  for (int i = 0; i < remarks.size(); ++i)
    Sql::exec(database.db(), QStringLiteral("UPDATE t_person SET 备注 = ? WHERE 编号 = ?"),
              {remarks[i], keys[i]});
  ReportRows rows(database.db());
  rows.reload();
  const QMap<qint64, QString> found = rows.longRemarks();
  // The map is keyed by position. Long remarks are the two-line one (position 1), the one over the
  // limit (3), the U+2028 one (5) and the CR one (6); the remark exactly at the limit is not.
  QCOMPARE(found.keys(), (QList<qint64>{1, 3, 5, 6}));
  // Position 3 holds key 6's remark, set from remarks[3].
  QCOMPARE(found.value(3), remarks[3]);
  // Without gaps, positions come from the keys themselves.
  for (const int key : {2, 5})
    Sql::exec(database.db(), QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES(?, ?)"),
              {key, QStringLiteral("补")});
  rows.reload();
  QCOMPARE(rows.longRemarks().keys(), (QList<qint64>{2, 5, 7, 8}));

  // On Postgres only the index's existence is checked, by its name in pg_indexes.
  if (TestDatabase::usingPostgres()) {
    QCOMPARE(database.count(QStringLiteral("pg_indexes WHERE indexname = 't_person_长备注'")), 1);
    return;
  }
  // On SQLite the plan of the statement using LongRemarks::condition must name the index; column 3
  // of each plan row holds the step's text.
  QSqlQuery plan = Sql::exec(
      database.db(), QStringLiteral("EXPLAIN QUERY PLAN SELECT 编号, 备注 FROM t_person WHERE %1 "
                                    "ORDER BY 编号")
                         .arg(LongRemarks::condition(database.db())));
  QString steps;
  while (plan.next()) steps += plan.value(3).toString();
  QVERIFY2(steps.contains(QStringLiteral("t_person_长备注")), qPrintable(steps));
}

// Two persons to a page, with the date on the last: three persons give two pages, seven give four.
void ReportsTest::pdfPageCountFollowsTheLayout_data() {
  QTest::addColumn<int>("persons");
  QTest::addColumn<int>("pages");
  QTest::newRow("one") << 1 << 1;
  QTest::newRow("two") << 2 << 1;
  QTest::newRow("three") << 3 << 2;
  QTest::newRow("seven") << 7 << 4;
}

void ReportsTest::pdfPageCountFollowsTheLayout() {
  QFETCH(int, persons);
  QFETCH(int, pages);
  TestDatabase database;
  addPersons(persons);
  const QString path = dir_.filePath(QStringLiteral("count.pdf"));
  RegistrationReport report(database.db(), kDay);
  report.reload(kDay);
  QCOMPARE(report.pageCount(), pages);
  QCOMPARE(report.writePdf(path), pages);
  QCOMPARE(pdfPages(path), pages);
  // Each person once; the date closes the last page only.
  const QString text = pdfText(path);
  // Each name appears exactly once; with at most seven persons no name is part of another, such as
  // 人员1号 of 人员10号.
  for (int i = 1; i <= persons; ++i) QCOMPARE(text.count(QStringLiteral("人员%1号").arg(i)), 1);
  QCOMPARE(text.count(kDayText), 1);
  // The last page carries both the date and the last person.
  QVERIFY(pdfText(path, pages, pages).contains(kDayText));
  QVERIFY(pdfText(path, pages, pages).contains(QStringLiteral("人员%1号").arg(persons)));
}

void ReportsTest::fontsAreEmbedded() {
  TestDatabase database;
  addPerson(QStringLiteral("张三"));
  const QString path = dir_.filePath(QStringLiteral("fonts.pdf"));
  RegistrationReport(database.db(), kDay).writePdf(path);
  // pdffonts prints two header lines before one line per font; mid(2) drops them.
  const QStringList fonts =
      run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  QVERIFY(!fonts.isEmpty());
  for (const QString& font : fonts) {
    // Columns are counted from the end because font names and types can contain spaces: "emb" is
    // the fifth from last and "uni" the third.
    const QStringList columns = font.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // name type... emb sub uni object ID: embedded and mapped back to Unicode.
    QVERIFY2(columns.size() >= 7, qPrintable(font));
    QCOMPARE(columns.at(columns.size() - 5), QStringLiteral("yes"));
    QCOMPARE(columns.at(columns.size() - 3), QStringLiteral("yes"));
  }
}

void ReportsTest::pageReadsMatchTheWholeRegister() {
  TestDatabase database;
  addPersons(9);
  // Keys 1 to 9 with 2 and 6 deleted leave seven persons.
  Sql::exec(database.db(), QStringLiteral("DELETE FROM t_person WHERE 编号 IN (?, ?)"), {2, 6});
  QVector<ReportPerson> all;
  ReportRows::Cursor cursor(database.db());
  // The cursor streams the whole register, giving the order every page read must reproduce.
  for (ReportPerson person; cursor.next(person);) all << person;
  QCOMPARE(all.size(), 7);
  ReportRows rows(database.db());
  QCOMPARE(rows.reload(), qint64(7));
  // Forward page by page (by key), then jumps (by position), then past the end.
  for (int first = 0; first < 7; first += 2) QCOMPARE(rows.range(first, 2), all.mid(first, 2));
  rows.reload();
  for (int first : {5, 1, 6, 3}) QCOMPARE(rows.range(first, 2), all.mid(first, 2));
  QVERIFY(rows.range(7, 2).isEmpty());
}

void ReportsTest::rangeSelectsItsPersons_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QStringList>("names");
  // Turns UTF-8 literals into a QStringList for the rows below.
  const auto list = [](std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items) result << QString::fromUtf8(item);
    return result;
  };
  QTest::newRow("no options") << QStringList{}
                              << list({"甲一", "乙二", "丙三", "丁四", "戊六", "己七", "庚八",
                                       "辛九"});
  // "--from" is inclusive: 甲一 of 2006-12-7 is left out, and so is 辛九, who has no registration day.
  QTest::newRow("from a day") << list({"--from", "2006-12-8"})
                              << list({"乙二", "丙三", "丁四", "戊六", "己七", "庚八"});
  // Slashes and a leading zero are accepted; "--to" is inclusive.
  QTest::newRow("to a day") << list({"--to", "2006/12/08"}) << list({"甲一", "乙二", "丙三"});
  QTest::newRow("one day") << list({"--from", "2006-12-8", "--to", "2006-12-8"})
                           << list({"乙二", "丙三"});
  // Keys 3 to 7 across the missing key 5 give four persons.
  QTest::newRow("keys across the gap")
      << list({"--first", "3", "--last", "7"}) << list({"丙三", "丁四", "戊六", "己七"});
  // With no date bounds 辛九 is kept despite the null day.
  QTest::newRow("keys without a gap")
      << list({"--first", "6"}) << list({"戊六", "己七", "庚八", "辛九"});
  QTest::newRow("issued only") << list({"--issued-only"}) << list({"甲一", "丙三", "戊六", "庚八"});
  // Dates 12-8 to 12-31 keep 乙二 to 己七; keys 2 to 8 keep all five; issued-only leaves 丙三 and 戊六.
  QTest::newRow("all together") << list({"--from", "2006-12-8", "--to", "2006-12-31", "--first",
                                         "2", "--last", "8", "--issued-only"})
                                << list({"丙三", "戊六"});
  // No fixture person registered on or after 2007-1-2.
  QTest::newRow("nobody") << list({"--from", "2007-1-2", "--first", "1"}) << QStringList{};
}

// The persons of a range, counted by hand: the same through the page reads (forward and by
// jumps), the stream that exports, and velmora-cli report's options.
void ReportsTest::rangeSelectsItsPersons() {
  QFETCH(QStringList, options);
  QFETCH(QStringList, names);
  TestDatabase database;
  addRangeFixture();
  ReportRange range;
  // Parses the options as the command line takes them: "--issued-only" stands alone, and every
  // other option consumes the next argument as its value.
  for (int i = 0; i < options.size(); ++i) {
    const QString option = options[i];
    if (option == QLatin1String("--issued-only")) {
      range.issuedOnly = true;
      continue;
    }
    const QString value = options[++i];
    if (option == QLatin1String("--from")) range.registeredFrom = DateText::parse(value);
    if (option == QLatin1String("--to")) range.registeredTo = DateText::parse(value);
    if (option == QLatin1String("--first")) range.firstKey = value.toLongLong();
    if (option == QLatin1String("--last")) range.lastKey = value.toLongLong();
  }

  QVector<ReportPerson> all;
  ReportRows::Cursor cursor(database.db(), range);
  for (ReportPerson person; cursor.next(person);) all << person;
  QCOMPARE(namesOf(all), names);
  ReportRows rows(database.db(), range);
  QCOMPARE(rows.reload(), qint64(names.size()));
  // Pages of two read forward, then, after a reload, from the last position backwards in steps of
  // three.
  for (int first = 0; first < names.size(); first += 2)
    QCOMPARE(namesOf(rows.range(first, 2)), names.mid(first, 2));
  rows.reload();
  for (int first = names.size() - 1; first >= 0; first -= 3)
    QCOMPARE(namesOf(rows.range(first, 2)), names.mid(first, 2));

  const QString path = dir_.filePath(QStringLiteral("range.pdf"));
  // The same options given to the command-line report, which must print "wrote N pages to PATH"
  // with N from the default layout.
  const CliResult result =
      runCli(QStringList{QStringLiteral("--database"), databaseArgument(database),
                         QStringLiteral("report"), QStringLiteral("--pdf"), path} +
             options);
  QCOMPARE(result.exitCode, 0);
  const int pages = ReportLayout().pageCount(names.size());
  QCOMPARE(result.out.trimmed(), QStringLiteral("wrote %1 pages to %2").arg(pages).arg(path));
  QCOMPARE(pdfPages(path), pages);
  // The PDF shows exactly the expected names in the expected order.
  QCOMPARE(namesIn(path), names);
}

// Issued persons are read by key, a batch at a time: the same persons in the same order as the
// range's own statement, past batch edges and over persons deleted after the keys were read.
void ReportsTest::rangeReadsManyPersonsByKey() {
  TestDatabase database;
  try {
    {
      Transaction transaction(database.db());
      for (int i = 1; i <= 1200; ++i) addPerson(QStringLiteral("人员%1号").arg(i), i % 2 == 0);
      transaction.commit();
    }
    ReportRange range;
    range.issuedOnly = true;
    ReportRows rows(database.db(), range);
    QCOMPARE(rows.reload(), qint64(600));
    // Deleting keys 500 to 1100 removes the 301 even keys among them, leaving 600 - 301 = 299
    // issued persons, while `rows` still holds the 600 keys read earlier.
    Sql::exec(database.db(), QStringLiteral("DELETE FROM t_person WHERE 编号 BETWEEN ? AND ?"),
              {500, 1100});
    QVector<ReportPerson> expected;
    ReportRows::Cursor statement(database.db(), range);
    for (ReportPerson person; statement.next(person);) expected << person;
    QCOMPARE(expected.size(), 299);
    QVector<ReportPerson> byKey;
    // A cursor over `rows` reads by the stored keys a batch at a time, skipping the deleted ones,
    // and must match a fresh statement's 299 persons.
    ReportRows::Cursor cursor(rows);
    for (ReportPerson person; cursor.next(person);) byKey << person;
    QCOMPARE(byKey, expected);
    // Positions still follow the keys read at reload: 0 is 人员2号 and 599 is 人员1200号, with nothing
    // after it.
    QCOMPARE(namesOf(rows.range(0, 1)), QStringList{QStringLiteral("人员2号")});
    QCOMPARE(namesOf(rows.range(599, 2)), QStringList{QStringLiteral("人员1200号")});
  } catch (const DatabaseError& e) {
    // A DatabaseError becomes a test failure carrying its message.
    QFAIL(qPrintable(e.message()));
  }
}

void ReportsTest::windowPreviewsAndExportsARange() {
  TestDatabase database;
  WindowsClosed closed;
  Database::openMain(database.location());
  addRangeFixture();
  // Creates the registered window, or shows the existing one.
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  QVERIFY(window);
  settle();
  auto* pages = child<QLabel>(window, QStringLiteral("lblPages"));
  QCOMPARE(window->report()->personCount(), qint64(8));
  // Eight persons give four pages.
  QCOMPARE(pages->text().trimmed(), QStringLiteral("/ 4"));

  // From 2006-12-8, keys up to 7, issued only: 丙三 and 戊六. Enter in a box previews them.
  child<OptionalDateEdit>(window, QStringLiteral("startDate"))->setOptionalDate(QDate(2006, 12, 8));
  child<QCheckBox>(window, QStringLiteral("chkIssued"))->setChecked(true);
  auto* last = child<QLineEdit>(window, QStringLiteral("txtLast"));
  last->setFocus();
  QTest::keyClicks(last, QStringLiteral("7"));
  QTest::keyClick(last, Qt::Key_Return);
  QCOMPARE(window->report()->personCount(), qint64(2));
  QCOMPARE(pages->text().trimmed(), QStringLiteral("/ 1"));
  QVERIFY(WindowRegistry::find(QStringLiteral("DataReport1")));  // Enter does not close it

  ScriptedMessages messages;
  const QString exported = dir_.filePath(QStringLiteral("window-range.pdf"));
  // The chooser returns a path at once, in place of a file dialog.
  ReportDialogs::setPdfFileChooser([&](QWidget*) { return exported; });
  window->cmdExport_Click();
  QCOMPARE(messages.last().text, QStringLiteral("已导出1页"));
  QCOMPARE(namesIn(exported), (QStringList{QStringLiteral("丙三"), QStringLiteral("戊六")}));

  // Shown again, the range stays; emptied boxes bring every person back.
  QCOMPARE(WindowRegistry::show(QStringLiteral("DataReport1")), window);
  QCOMPARE(window->report()->personCount(), qint64(2));
  child<OptionalDateEdit>(window, QStringLiteral("startDate"))->setOptionalDate(QDate());
  child<QCheckBox>(window, QStringLiteral("chkIssued"))->setChecked(false);
  last->clear();
  window->cmdPreview_Click();
  QCOMPARE(window->report()->personCount(), qint64(8));
}

// Cancelled midway, the export leaves the earlier file as it was and nothing else; the window
// kept handling events while the pages were written.
void ReportsTest::cancelledExportLeavesNoFile() {
  // openInFolder reads /proc, so the test cannot run without it.
  if (!QFileInfo::exists(QStringLiteral("/proc/self/fd"))) QSKIP("needs /proc");
  TestDatabase database;
  WindowsClosed closed;
  Database::openMain(database.location());
  // Canonical, so it compares equal to the resolved link targets openInFolder sees.
  const QString folder = QDir(dir_.path()).canonicalPath() + QStringLiteral("/cancelled");
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/登记表.pdf");
  // The earlier one-page report whose bytes must survive the cancelled export.
  QCOMPARE(RegistrationReport(database.db(), kDay).writePdf(path), 1);
  QFile earlierFile(path);
  QVERIFY(earlierFile.open(QIODevice::ReadOnly));
  const QByteArray earlier = earlierFile.readAll();
  earlierFile.close();
  {
    Transaction transaction(database.db());
    addPersons(4000);  // long enough to be caught writing
    transaction.commit();
  }
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  ScriptedMessages messages;
  ReportDialogs::setPdfFileChooser([&](QWidget*) { return path; });

  // Watches from the window's own event loop: once pages are in the file, presses 取消.
  qint64 written = -1;
  int maximum = 0;
  QTimer watch;
  // The timer fires from the event loop that keeps running during the export; it waits for the
  // progress dialog to pass its first page, then for the new file to have bytes, and only then
  // clicks 取消.
  connect(&watch, &QTimer::timeout, this, [&] {
    auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("reportProgress"));
    if (!progress || progress->value() < 1 || progress->wasCanceled()) return;
    maximum = progress->maximum();
    // Waits for the first bytes of the new report to reach its file, however slow the disk.
    written = openInFolder(QCoreApplication::applicationPid(), folder);
    // An empty file is not enough; the check needs bytes already written.
    if (written <= 0) return;
    for (auto* button : progress->findChildren<QPushButton*>())
      if (button->text() == QStringLiteral("取消")) button->click();
  });
  watch.start(5);
  window->cmdExport_Click();
  watch.stop();

  // The progress dialog counts pages, so its maximum equals the report's page count.
  QCOMPARE(maximum, window->report()->pageCount());
  QVERIFY(written > 0);  // part of the new report was written
  // After the cancel: a message, only the earlier file in the folder with its bytes unchanged, and
  // no log line for the report.
  QCOMPARE(messages.last().text, QStringLiteral("导出已取消，没有写入文件"));
  QCOMPARE(
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
      QStringList{QStringLiteral("登记表.pdf")});
  QCOMPARE(reportLines(database.db()), QStringList());
  QVERIFY(earlierFile.open(QIODevice::ReadOnly));
  QVERIFY(earlierFile.readAll() == earlier);
}

// Closed while exporting (the program ending closes it too): the export stops, writes nothing,
// and the window then goes without a message.
void ReportsTest::closingTheWindowStopsItsExport() {
  TestDatabase database;
  WindowsClosed closed;
  Database::openMain(database.location());
  {
    Transaction transaction(database.db());
    addPersons(4000);
    transaction.commit();
  }
  const QString folder = dir_.filePath(QStringLiteral("closed"));
  QVERIFY(QDir().mkpath(folder));
  // A QPointer becomes null once the window is deleted, which the wait below depends on.
  QPointer<DataReport1> window =
      qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  ScriptedMessages messages;
  ReportDialogs::setPdfFileChooser(
      [&](QWidget*) { return QDir(folder).filePath(QStringLiteral("登记表.pdf")); });
  QTimer watch;
  // Closes the window once at least one page has been written; the visibility check keeps it from
  // being closed twice.
  connect(&watch, &QTimer::timeout, this, [&] {
    auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("reportProgress"));
    if (progress && progress->value() >= 1 && window->isVisible()) window->close();
  });
  watch.start(5);
  window->cmdExport_Click();
  watch.stop();
  // Waits until the window has really been deleted.
  QTRY_VERIFY_WITH_TIMEOUT(!window, Patience::kHangMilliseconds);
  QVERIFY(!WindowRegistry::find(QStringLiteral("DataReport1")));
  // No message, an empty folder and no log line.
  QVERIFY(messages.log().isEmpty());
  QVERIFY(
      QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
  QCOMPARE(reportLines(database.db()), QStringList());
}

void ReportsTest::windowPreviewsNavigatesAndRereads() {
  TestDatabase database;
  WindowsClosed closed;
  addPersons(5);
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  QVERIFY(window);
  settle();
  // Named as the menu item that opens it.
  QCOMPARE(window->windowTitle(), QStringLiteral("打印已取证人员信息"));
  auto* pages = child<QLabel>(window, QStringLiteral("lblPages"));
  auto* page = child<QSpinBox>(window, QStringLiteral("txtPage"));
  QVERIFY(pages && page);
  // Five persons give three pages; the counter shows page 1 of 3.
  QCOMPARE(pages->text().trimmed(), QStringLiteral("/ 3"));
  QCOMPARE(page->value(), 1);

  window->cmdLast_Click();
  // The preview counts pages from 0 and the spin box from 1.
  QCOMPARE(window->preview()->currentPage(), 2);
  QCOMPARE(page->value(), 3);
  window->cmdPrevious_Click();
  QCOMPARE(page->value(), 2);
  // Setting the spin box moves the preview to that page.
  page->setValue(1);
  QCOMPARE(window->preview()->currentPage(), 0);

  auto* zoom = child<QComboBox>(window, QStringLiteral("cboZoom"));
  // Choosing "200%" sets the preview's zoom to 2.0.
  zoom->setCurrentIndex(zoom->findText(QStringLiteral("200%")));
  QCOMPARE(window->preview()->zoom(), 2.0);
  window->cmdNext_Click();
  QCOMPARE(window->preview()->currentPage(), 1);
  // grab() makes the preview paint the pages now in view.
  window->preview()->grab();  // paints the pages in view

  // Shown again: the same window, with the register read afresh.
  addPersons(2);
  QCOMPARE(WindowRegistry::show(QStringLiteral("DataReport1")), window);
  QCOMPARE(pages->text().trimmed(), QStringLiteral("/ 4"));
  QCOMPARE(window->preview()->currentPage(), 1);
}

void ReportsTest::previewFitsWidthAndPage_data() {
  QTest::addColumn<QString>("choice");
  QTest::newRow("width") << "适合宽度";
  QTest::newRow("page") << "适合页面";
}

// The page fills the view's width (and, fitting the page, its height) and keeps doing so when
// the window changes size.
void ReportsTest::previewFitsWidthAndPage() {
  QFETCH(QString, choice);
  TestDatabase database;
  WindowsClosed closed;
  addPersons(5);
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  QVERIFY(QTest::qWaitForWindowExposed(window, Patience::kHangMilliseconds));
  auto* zoom = child<QComboBox>(window, QStringLiteral("cboZoom"));
  const int index = zoom->findText(choice);
  QVERIFY(index >= 0);
  ReportPreview* preview = window->preview();
  // One tall and one wide window size, with the fit chosen again after each resize.
  for (const QSize size : {QSize(700, 900), QSize(1100, 700)}) {
    window->resize(size);
    zoom->setCurrentIndex(index);
    settle();
    // A4 in millimetres, turned into pixels at 96 per inch times the zoom: at 100% the 210 mm
    // width is 210 × 96 / 25.4 ≈ 794 pixels.
    const QSizeF mm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    const double pageWidth = mm.width() * 96 / 25.4 * preview->zoom();
    const double pageHeight = mm.height() * 96 / 25.4 * preview->zoom();
    // Neither fit leaves a horizontal scroll bar or a page wider than the view.
    QCOMPARE(preview->horizontalScrollBar()->maximum(), 0);
    QVERIFY(pageWidth <= preview->viewport()->width());
    if (choice == QStringLiteral("适合宽度"))
      QVERIFY2(pageWidth >= preview->viewport()->width() - 60,
               qPrintable(QString::number(pageWidth)));
    else
      QVERIFY(pageHeight <= preview->viewport()->height() &&
              (pageHeight >= preview->viewport()->height() - 60 ||
               pageWidth >= preview->viewport()->width() - 60));
  }
  zoom->setCurrentIndex(zoom->findText(QStringLiteral("100%")));
  QCOMPARE(preview->zoom(), 1.0);
}

void ReportsTest::windowExportsAndPrints() {
  TestDatabase database;
  WindowsClosed closed;
  // Opened as the main database so that export and printing reach the same data.
  Database::openMain(database.location());  // printing and export open their own connection
  // 张三 gets key 1 ahead of three more persons: four persons, two pages.
  addPerson(QStringLiteral("张三"), true);
  addPersons(3);
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  ScriptedMessages messages;

  const QString exported = dir_.filePath(QStringLiteral("window.pdf"));
  ReportDialogs::setPdfFileChooser([&](QWidget*) { return exported; });
  window->cmdExport_Click();
  QCOMPARE(messages.last().text, QStringLiteral("已导出2页"));
  QVERIFY(pdfText(exported).contains(QStringLiteral("张三")));

  // Printing goes to the printer the dialog set up: all pages, or the chosen range.
  const QString printed = dir_.filePath(QStringLiteral("printed.pdf"));
  int from = 0;
  // The printer chooser stands in for the print dialog; the report passes its page count, expected
  // to be 2.
  ReportDialogs::setPrinterChooser([&](QPrinter& printer, int pageCount, QWidget*) {
    // QCOMPARE returns from its function on failure and needs one returning void, hence the
    // immediately called lambda inside a chooser that returns bool.
    [&] { QCOMPARE(pageCount, 2); }();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    // A nonzero `from` restricts printing to that one page.
    if (from > 0) {
      printer.setPrintRange(QPrinter::PageRange);
      printer.setFromTo(from, from);
    }
    return true;
  });
  window->cmdPrint_Click();
  // Without a range every page is printed, with 张三 on the first.
  QCOMPARE(pdfPages(printed), 2);
  QVERIFY(pdfText(printed, 1, 1).contains(QStringLiteral("张三")));
  // Printing page 2 alone yields a one-page file holding 人员3号 and today's date, not kDay.
  from = 2;
  window->cmdPrint_Click();
  QCOMPARE(pdfPages(printed), 1);
  QVERIFY(pdfText(printed).contains(QStringLiteral("人员3号")));
  QVERIFY(pdfText(printed).contains(DateText::longDate(QDate::currentDate())));

  // Cancelled dialogs do nothing.
  QFile::remove(exported);
  messages.clear();
  ReportDialogs::setPdfFileChooser([](QWidget*) { return QString(); });
  window->cmdExport_Click();
  QVERIFY(!QFile::exists(exported));
  QVERIFY(messages.log().isEmpty());
}

void ReportsTest::pageCounterFollowsTheClerkToTheLastPage_data() {
  QTest::addColumn<QString>("choice");
  QTest::newRow("page") << "适合页面";
  QTest::newRow("width") << "适合宽度";
  QTest::newRow("50%") << "50%";
  QTest::newRow("100%") << "100%";
}

// Whatever the zoom, >| makes the counter read the last page, and < steps back one page at a
// time from there, whether or not the view can move.
void ReportsTest::pageCounterFollowsTheClerkToTheLastPage() {
  QFETCH(QString, choice);
  TestDatabase database;
  WindowsClosed closed;
  // Twenty-five persons at two a page give thirteen pages, enough for the check below.
  addPersons(25);
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  QVERIFY(QTest::qWaitForWindowExposed(window));
  auto* pages = child<QLabel>(window, QStringLiteral("lblPages"));
  auto* page = child<QSpinBox>(window, QStringLiteral("txtPage"));
  auto* zoom = child<QComboBox>(window, QStringLiteral("cboZoom"));
  const int count = window->report()->pageCount();
  QVERIFY(count >= 10);
  QCOMPARE(pages->text().trimmed(), QStringLiteral("/ %1").arg(count));
  // Chooses the zoom with the keyboard, from Home downwards, until the wanted item or the last one
  // is current.
  zoom->setFocus();
  QTest::keyClick(zoom, Qt::Key_Home);
  while (zoom->currentText() != choice && zoom->currentIndex() < zoom->count() - 1)
    QTest::keyClick(zoom, Qt::Key_Down);
  QCOMPARE(zoom->currentText(), choice);
  settle();

  auto* bar = child<QToolBar>(window, QStringLiteral("Toolbar1"));
  // Clicks the toolbar button of the named action, as the clerk would.
  const auto click = [&](const char* action) {
    QWidget* button = bar->widgetForAction(child<QAction>(window, QLatin1String(action)));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
  };
  click("cmdLast");
  QCOMPARE(page->value(), count);
  QCOMPARE(window->preview()->currentPage(), count - 1);
  click("cmdPrevious");
  QCOMPARE(page->value(), count - 1);
  click("cmdPrevious");
  QCOMPARE(page->value(), count - 2);
  click("cmdNext");
  QCOMPARE(page->value(), count - 1);
  click("cmdNext");
  QCOMPARE(page->value(), count);

  // Scrolled to the end by the scroll bar, the counter reads the last page too.
  click("cmdFirst");
  QCOMPARE(page->value(), 1);
  QScrollBar* scroll = window->preview()->verticalScrollBar();
  scroll->setValue(scroll->maximum());
  QCOMPARE(page->value(), count);
}

void ReportsTest::exportRefusesNamesNoFileCanCarry_data() {
  QTest::addColumn<QString>("name");
  // Names with characters a file cannot carry, and ".pdf" with nothing before the extension.
  for (const char* name : {"*.pdf", "登记表?.pdf", "a<b>.pdf", "a|b.pdf", "a:b.pdf", "a\"b.pdf",
                           "a\\b.pdf", "tab\t.pdf", ".pdf"})
    QTest::newRow(name) << QString::fromUtf8(name);
}

// A name no file can carry is refused in words and asked again; nothing is written under it.
void ReportsTest::exportRefusesNamesNoFileCanCarry() {
  QFETCH(QString, name);
  TestDatabase database;
  WindowsClosed closed;
  Database::openMain(database.location());
  addPersons(3);
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  QVERIFY(window);
  // A fresh folder for each row, cleared of anything a previous run left.
  static int run = 0;
  const QString folder = dir_.filePath(QStringLiteral("names-%1").arg(++run));
  QDir(folder).removeRecursively();
  QVERIFY(QDir().mkpath(folder));
  const QString good = folder + QStringLiteral("/登记表.pdf");
  // First a bad name, then an empty answer that ends the asking.
  QStringList answers = {folder + u'/' + name, QString()};
  ReportDialogs::setPdfFileChooser([&](QWidget*) { return answers.takeFirst(); });
  ScriptedMessages messages;
  auto* bar = child<QToolBar>(window, QStringLiteral("Toolbar1"));
  QWidget* exportButton = bar->widgetForAction(child<QAction>(window, QStringLiteral("cmdExport")));
  QTest::mouseClick(exportButton, Qt::LeftButton);
  // Exactly one warning, and nothing written in the folder.
  QCOMPARE(messages.log().size(), 1);
  QCOMPARE(messages.last().icon, Messages::Icon::Warning);
  QVERIFY2(messages.last().text.contains(QStringLiteral("不能用的字符")) ||
               messages.last().text == QStringLiteral("请输入文件名。"),
           qPrintable(messages.last().text));
  QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList());

  // Asked again, a good name is written.
  answers = {folder + u'/' + name, good};
  messages.clear();
  QTest::mouseClick(exportButton, Qt::LeftButton);
  QCOMPARE(messages.texts().size(), 2);
  QCOMPARE(messages.last().text, QStringLiteral("已导出2页"));
  QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("登记表.pdf")});
}

void ReportsTest::windowReportsAFailedReadAndStaysUsable() {
  TestDatabase database;
  WindowsClosed closed;
  ScriptedMessages messages;
  // With the table gone every read fails.
  Sql::exec(database.db(), QStringLiteral("DROP TABLE t_person"));
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  QVERIFY(window);
  settle();
  // Opening the window reports the failed read once as an error; moving to the last page and
  // painting afterwards must not close the window.
  QCOMPARE(messages.log().size(), 1);
  QCOMPARE(messages.last().title, QStringLiteral("错误"));
  QCOMPARE(messages.last().icon, Messages::Icon::Critical);
  window->cmdLast_Click();
  window->preview()->grab();
  QVERIFY(WindowRegistry::find(QStringLiteral("DataReport1")));
}

void ReportsTest::cliWritesTheReport() {
  TestDatabase database;
  addPersons(5);
  const QString path = dir_.filePath(QStringLiteral("cli.pdf"));
  const CliResult result = runCli({QStringLiteral("--database"), databaseArgument(database),
                                   QStringLiteral("report"), QStringLiteral("--pdf"), path});
  QCOMPARE(result.exitCode, 0);
  // Five persons give three pages.
  QCOMPARE(result.out.trimmed(), QStringLiteral("wrote 3 pages to ") + path);
  QCOMPARE(pdfPages(path), 3);
  QVERIFY(pdfText(path).contains(QStringLiteral("人员5号")));
}

// Exit code 2 for arguments the command refuses, 1 for a file it cannot write.
void ReportsTest::cliRefusesBadArguments_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("exitCode");
  QTest::newRow("no output") << QStringList{} << 2;
  // Month 13 is not a date.
  QTest::newRow("not a date") << QStringList{QStringLiteral("--pdf"), QStringLiteral("a.pdf"),
                                             QStringLiteral("--from"), QStringLiteral("2006-13-1")}
                              << 2;
  // A key must be a whole number.
  QTest::newRow("not a key") << QStringList{QStringLiteral("--pdf"), QStringLiteral("a.pdf"),
                                            QStringLiteral("--first"), QStringLiteral("七")}
                             << 2;
  // An option at the end with no value.
  QTest::newRow("no value") << QStringList{QStringLiteral("--pdf"), QStringLiteral("a.pdf"),
                                           QStringLiteral("--to")}
                            << 2;
  // A word that is no option.
  QTest::newRow("stray argument") << QStringList{QStringLiteral("--pdf"), QStringLiteral("a.pdf"),
                                                 QStringLiteral("x")}
                                  << 2;
  QTest::newRow("unwritable file")
      << QStringList{QStringLiteral("--pdf"), QStringLiteral("/nonexistent/folder/a.pdf")} << 1;
}

void ReportsTest::cliRefusesBadArguments() {
  QFETCH(QStringList, args);
  QFETCH(int, exitCode);
  TestDatabase database;
  const CliResult result =
      runCli(QStringList{QStringLiteral("--database"), databaseArgument(database),
                         QStringLiteral("report")} +
             args);
  QCOMPARE(result.exitCode, exitCode);
  // Errors go to standard error with an "error: " prefix and nothing to standard output.
  QVERIFY(result.err.startsWith(QLatin1String("error: ")));
  QVERIFY(result.out.isEmpty());
}

void ReportsTest::failedWriteKeepsTheEarlierFile_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("full");  // a full disk, or a folder that cannot be written
  // Each of the three ways with a full disk and with an unwritable folder: six rows.
  for (const char* way : {"cli", "export", "print to file"}) {
    QTest::addRow("%s, full disk", way) << way << true;
    QTest::addRow("%s, folder not writable", way) << way << false;
  }
}

// The report goes where a good one of an earlier day lies. When it cannot be written whole the
// clerk is told, the earlier file stays as it was, and nothing else is left in the folder.
void ReportsTest::failedWriteKeepsTheEarlierFile() {
  QFETCH(QString, way);
  QFETCH(bool, full);
  TestDatabase database;
  WindowsClosed closed;
  const QString earlierPath = dir_.filePath(QStringLiteral("earlier.pdf"));
  Database::openMain(database.location());
  // The earlier report, whose bytes must still be there afterwards.
  QCOMPARE(RegistrationReport(database.db(), kDay).writePdf(earlierPath), 1);
  QFile earlierFile(earlierPath);
  QVERIFY(earlierFile.open(QIODevice::ReadOnly));
  const QByteArray earlier = earlierFile.readAll();

  // A folder of its own for each data row.
  const QString folder = dir_.filePath(QStringLiteral("out-%1").arg(QTest::currentDataTag()));
  QVERIFY(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(QStringLiteral("登记表.pdf"));
  // As root a folder is never unwritable: its disk is made read-only instead.
  SmallDisk disk(folder, QStringLiteral("64k"));
  // Without the small disk, the full-disk rows cannot run.
  if (full && !disk.mounted()) QSKIP("a full disk needs root and mount");
  // Copied in before the folder or its disk loses write access.
  QVERIFY(QFile::copy(earlierPath, path));
  WritableAgain writable;
  QString reason;
  if (full) {
    addPersons(150);  // far more than the 64 KiB of the disk
    reason = QStringLiteral("磁盘空间不足");
  } else if (disk.mounted()) {
    QVERIFY(disk.makeReadOnly());
    reason = QStringLiteral("磁盘是只读的");
  } else {
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    writable.folder = folder;
    reason = QStringLiteral("没有写入该文件夹的权限");
  }
  // The expected message names the file and the reason and says the earlier file is unchanged.
  const QString message = QStringLiteral("无法写入文件%1：%2，原有文件未改动").arg(path, reason);

  // The command line exits with 1, prints nothing to standard output and exactly this error to
  // standard error.
  if (way == QLatin1String("cli")) {
    const CliResult result = runCli({QStringLiteral("--database"), databaseArgument(database),
                                     QStringLiteral("report"), QStringLiteral("--pdf"), path});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QStringLiteral("error: ") + message + QLatin1Char('\n'));
  } else {
    auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
    ScriptedMessages messages;
    if (way == QLatin1String("export")) {
      ReportDialogs::setPdfFileChooser([&](QWidget*) { return path; });
      window->cmdExport_Click();
    } else {
      ReportDialogs::setPrinterChooser([&](QPrinter& printer, int, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
      });
      window->cmdPrint_Click();
    }
    // The window shows the same message once, as a critical error.
    QCOMPARE(messages.log().size(), 1);
    QCOMPARE(messages.last().text, message);
    QCOMPARE(messages.last().title, QStringLiteral("错误"));
    QCOMPARE(messages.last().icon, Messages::Icon::Critical);
  }

  // Afterwards the folder holds only the earlier file, byte for byte, with nothing left from the
  // failed write.
  QCOMPARE(
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
      QStringList{QStringLiteral("登记表.pdf")});
  QFile kept(path);
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QVERIFY(kept.readAll() == earlier);
}

void ReportsTest::cliStoppedMidwayKeepsTheEarlierFile() {
  // openInFolder reads /proc, so the test cannot run without it.
  if (!QFileInfo::exists(QStringLiteral("/proc/self/fd"))) QSKIP("needs /proc");
  TestDatabase database;
  const QString folder = QDir(dir_.path()).canonicalPath() + QStringLiteral("/stopped");
  QVERIFY(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/登记表.pdf");
  QCOMPARE(RegistrationReport(database.db(), kDay).writePdf(path), 1);
  QFile earlierFile(path);
  QVERIFY(earlierFile.open(QIODevice::ReadOnly));
  const QByteArray earlier = earlierFile.readAll();
  earlierFile.close();
  {
    Transaction transaction(database.db());
    // Two thousand persons keep the report busy while it writes.
    addPersons(2000);  // long enough to be caught writing
    transaction.commit();
  }

  QProcess cli;
  cli.start(TestPaths::buildDir() + QStringLiteral("/velmora-cli"),
            {QStringLiteral("--database"), databaseArgument(database), QStringLiteral("report"),
             QStringLiteral("--pdf"), path});
  QVERIFY(cli.waitForStarted(Patience::kHangMilliseconds));
  // Stopped once part of the new report has been written.
  bool finished = false;
  while (!finished && openInFolder(cli.processId(), folder) <= 0) finished = cli.waitForFinished(1);
  QVERIFY2(!finished, "the report was done before it could be stopped");
  cli.kill();  // SIGKILL: no chance to tidy up
  QVERIFY(cli.waitForFinished(Patience::kHangMilliseconds));

  // Even after SIGKILL, only the earlier file remains, unchanged.
  QCOMPARE(
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
      QStringList{QStringLiteral("登记表.pdf")});
  QVERIFY(earlierFile.open(QIODevice::ReadOnly));
  QVERIFY(earlierFile.readAll() == earlier);
}

void ReportsTest::everyPageNamesWhoPrintedItAndWhen_data() {
  QTest::addColumn<QString>("output");
  // The same three pages reach the check through preview painting, writePdf and a printer writing
  // to a file.
  QTest::newRow("preview") << "preview";
  QTest::newRow("pdf") << "pdf";
  QTest::newRow("print") << "print";
}

// Who printed the report and when stands at the foot of every page, on the screen, in a PDF
// and on paper alike (the printer here writes its pages to a file).
void ReportsTest::everyPageNamesWhoPrintedItAndWhen() {
  QFETCH(QString, output);
  TestDatabase database;
  Database::openMain(database.location());
  addPersons(5);
  SignedIn signedIn(QStringLiteral("王五"));
  RegistrationReport report(database.db(), kDay);
  report.reload(kDay);
  // A fixed print time makes the footer text predictable.
  report.setPrintedAt(QDateTime(kDay, QTime(9, 5)));
  QCOMPARE(report.pageCount(), 3);
  // Full-width colons and a full-width space separate the account and the time.
  QCOMPARE(report.printedText(), QStringLiteral("打印人：王五　打印时间：2026-12-12 09:05"));

  const QString path = dir_.filePath(QStringLiteral("printed-by-%1.pdf").arg(output));
  if (output == QLatin1String("preview")) {
    // The pages as the preview paints them, one at a time.
    QPdfWriter writer(path);
    writer.setPageLayout(ReportLayout::pageLayout());
    QPainter painter(&writer);
    for (int page = 0; page < report.pageCount(); ++page) {
      if (page > 0) QVERIFY(writer.newPage());
      report.paintPage(painter, page);
    }
  } else if (output == QLatin1String("pdf")) {
    QCOMPARE(report.writePdf(path), 3);
  } else {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // print() returns the number of pages printed.
    QCOMPARE(report.print(printer), 3);
  }
  QCOMPARE(pdfPages(path), 3);
  // Every page carries both the account and the time.
  for (int page = 1; page <= 3; ++page) {
    const QString text = pdfText(path, page, page);
    QVERIFY2(text.contains(QStringLiteral("打印人：王五")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("打印时间：2026-12-12 09:05")), qPrintable(text));
  }
}

void ReportsTest::reportLeavingTheProgramIsLogged_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("ranged");
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("details");
  // The range in words as the log records it; the range fixture gives it two persons, one page.
  const QString range = QStringLiteral("登记时间2006-12-8至2006-12-31，编号至7，只含已取证人员");
  // Eight persons give four pages; "全部" names the whole register.
  QTest::newRow("window, pdf") << "window pdf" << false << AuditLog::kReportPdf
                               << QStringLiteral("全部；4页");
  QTest::newRow("window, pdf of a range")
      << "window pdf" << true << AuditLog::kReportPdf << range + QStringLiteral("；1页");
  QTest::newRow("window, print to a file")
      << "window print" << false << AuditLog::kReportPdf << QStringLiteral("全部；4页");
  // Printing pages 2 to 3 records that page range and two pages.
  QTest::newRow("window, print pages to a file")
      << "window pages" << false << AuditLog::kReportPdf << QStringLiteral("全部，第2至3页；2页");
  QTest::newRow("cli") << "cli" << false << AuditLog::kReportPdf << QStringLiteral("全部；4页");
  QTest::newRow("cli, a range") << "cli" << true << AuditLog::kReportPdf
                                << range + QStringLiteral("；1页");
}

// Each way the report leaves the program as a file writes exactly one line: the file, the
// persons (the range in words) and the pages, under the account that made it.
void ReportsTest::reportLeavingTheProgramIsLogged() {
  QFETCH(QString, way);
  QFETCH(bool, ranged);
  QFETCH(QString, action);
  QFETCH(QString, details);
  TestDatabase database;
  WindowsClosed closed;
  Database::openMain(database.location());
  addRangeFixture();
  SignedIn signedIn(QStringLiteral("王五"));
  // A path made from the data tag, with spaces dropped and commas turned into '-'.
  const QString path = dir_.filePath(QStringLiteral("logged-%1.pdf")
                                         .arg(QString::fromLatin1(QTest::currentDataTag()))
                                         .remove(QLatin1Char(' '))
                                         .replace(QLatin1Char(','), QLatin1Char('-')));
  // The log starts with no report lines.
  QCOMPARE(reportLines(database.db()), QStringList());
  if (way == QLatin1String("cli")) {
    QStringList args = {QStringLiteral("--database"), databaseArgument(database),
                        QStringLiteral("report"), QStringLiteral("--pdf"), path};
    if (ranged)
      args << QStringLiteral("--from") << QStringLiteral("2006-12-8") << QStringLiteral("--to")
           << QStringLiteral("2006-12-31") << QStringLiteral("--last") << QStringLiteral("7")
           << QStringLiteral("--issued-only");
    const CliResult result = runCli(args);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = reportLines(database.db());
    QCOMPARE(lines.size(), 1);
    // The command runs as the system user.
    QCOMPARE(lines.first().section(QLatin1Char('|'), 1),
             QStringList({action, QDir::toNativeSeparators(path), details}).join(u'|'));
    return;
  }
  auto* window = qobject_cast<DataReport1*>(WindowRegistry::show(QStringLiteral("DataReport1")));
  QVERIFY(window);
  // The window's range is set and previewed before the report leaves the window.
  if (ranged) {
    child<OptionalDateEdit>(window, QStringLiteral("startDate"))
        ->setOptionalDate(QDate(2006, 12, 8));
    child<OptionalDateEdit>(window, QStringLiteral("endDate"))
        ->setOptionalDate(QDate(2006, 12, 31));
    child<QLineEdit>(window, QStringLiteral("txtLast"))->setText(QStringLiteral("7"));
    child<QCheckBox>(window, QStringLiteral("chkIssued"))->setChecked(true);
    window->cmdPreview_Click();
  }
  ScriptedMessages messages;
  if (way == QLatin1String("window pdf")) {
    ReportDialogs::setPdfFileChooser([&](QWidget*) { return path; });
    window->cmdExport_Click();
  } else {
    ReportDialogs::setPrinterChooser([&](QPrinter& printer, int, QWidget*) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(path);
      if (way == QLatin1String("window pages")) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
      }
      return true;
    });
    window->cmdPrint_Click();
  }
  QVERIFY(QFileInfo::exists(path));
  // Exactly one line: the account, action, native path and details.
  QCOMPARE(reportLines(database.db()),
           QStringList{QStringList({QStringLiteral("王五"), action, QDir::toNativeSeparators(path),
                                    details})
                           .join(u'|')});
}

// On paper the line names the printer instead of a file.
void ReportsTest::paperPrintIsLoggedWithItsPrinter() {
  TestDatabase database;
  SignedIn signedIn(QStringLiteral("王五"));
  ReportRange range;
  range.firstKey = 3;
  // Recorded directly: a printer's name where a file would be, the range starting at key 3, and
  // pages 1 to 2.
  ReportLog::recordPrinted(database.db(), QStringLiteral("办公室打印机"), range, 2,
                           ReportLog::Pages{1, 2});
  QCOMPARE(reportLines(database.db()),
           QStringList{QStringLiteral("王五|打印报表|办公室打印机|编号3起，第1至2页；2页")});
}

// Creates the application and runs every test; the .moc include builds the meta-object code for
// the Q_OBJECT class defined in this file.
QTEST_MAIN(ReportsTest)
#include "tst_reports.moc"
