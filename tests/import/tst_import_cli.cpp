#include <sys/resource.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/CliRunner.h"
#include "import/Fixtures.h"
#include "import/HostileXlsx.h"
#include "support/TestPaths.h"

namespace {

// velmora-cli with its address space limited to `bytes`, as on a machine short of memory.
CliResult runCliWithin(qint64 bytes, const QStringList& args) {
  QProcess process;
  process.setChildProcessModifier([bytes] {
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_AS, &limit);
  });
  process.start(TestPaths::buildDir() + QStringLiteral("/velmora-cli"), args);
  process.waitForStarted();
  process.closeWriteChannel();
  process.waitForFinished(600000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

// velmora-cli import on a fresh SQLite file per case.
class ImportCliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void importsOrRefuses_data();
  void importsOrRefuses();
  void secondImportSkipsTheStoredRows();
  void checkListsProblemsAndWritesNothing_data();
  void checkListsProblemsAndWritesNothing();
  void hostileWorkbooksStayWithinMemory_data();
  void hostileWorkbooksStayWithinMemory();
};

void ImportCliTest::importsOrRefuses_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  QTest::newRow("every row") << "persons-libreoffice.xls" << 0 << "imported 3 rows" << QString();
  QTest::newRow(".xlsx") << "persons-inline-xlsxwriter.xlsx" << 0 << "imported 3 rows" << QString();
  QTest::newRow(".csv") << "persons-tab.csv" << 0 << "imported 2 rows" << QString();
  QTest::newRow("protected .xlsx")
      << "protected-password.xlsx" << 1 << ""
      << "error: 工作簿protected-password.xlsx设有密码保护，请去掉密码后再导入。";
  QTest::newRow("header only") << "header-only-writeexcel.xls" << 0 << "imported 0 rows"
                               << QString();
  QTest::newRow("refused row") << "refused-date-writeexcel.xls" << 1 << ""
                               << "refused: 工作表第4行E列（出生年月）：“1970年5月”不是日期。\n"
                                  "导入在此停止：此前的2行已导入，此行及以后各行没有导入。";
  QTest::newRow("no sheet")
      << "no-sheet-writeexcel.xls" << 1 << ""
      << "error: 工作簿no-sheet-writeexcel.xls中没有工作表T_PERSON，没有导入任何数据。";
  QTest::newRow("missing file") << "no-such.xls" << 1 << ""
                                << "error: 无法打开文件";
}

void ImportCliTest::importsOrRefuses() {
  QFETCH(QString, fixture);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QFETCH(QString, err);
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const CliResult result = runCli(
      {QStringLiteral("--database"), database, QStringLiteral("import"), Fixtures::path(fixture)});
  QCOMPARE(result.exitCode, exitCode);
  // The fixtures' made-up identity numbers draw warnings, which have tests of their own.
  QStringList lines = result.out.trimmed().split(u'\n');
  lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("提醒：")); });
  QCOMPARE(lines.join(u'\n'), out);
  QVERIFY2(result.err.startsWith(err), qPrintable(result.err));
}

void ImportCliTest::secondImportSkipsTheStoredRows() {
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const QStringList import{QStringLiteral("--database"), database, QStringLiteral("import"),
                           Fixtures::path(QStringLiteral("persons-writeexcel.xls"))};
  QCOMPARE(runCli(import).out.trimmed(), QStringLiteral("imported 3 rows"));
  const CliResult again = runCli(import);
  QCOMPARE(again.exitCode, 0);
  QCOMPARE(again.out.trimmed(),
           QStringLiteral("imported 0 rows, skipped 3 rows already in the register"));
}

void ImportCliTest::checkListsProblemsAndWritesNothing_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");
  QTest::newRow("several problems")
      << "problems.csv" << 1
      << "工作表第3行E列（出生年月）：“1970年5月”不是日期\n"
         "工作表第5行A列（编号）：编号“七〇四”不是整数\n"
         "工作表第6行A列（编号）：编号701与第2行重复\n"
         "共6行；发现3个问题，导入将在第一个问题处停止。另有7条提醒。";
  QTest::newRow("none") << "persons-1904-openpyxl.xlsx" << 0
                        << "共3行；没有发现问题。另有1条提醒。";
  QTest::newRow("control character")
      << "control-character-excel.xlsx" << 1
      << "工作表第3行B列（人员姓名）：文字中有控制字符U+0000，无法保存\n"
         "共2行；发现1个问题，导入将在第一个问题处停止。";
}

void ImportCliTest::checkListsProblemsAndWritesNothing() {
  QFETCH(QString, fixture);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const CliResult result = runCli({QStringLiteral("--database"), database, QStringLiteral("import"),
                                   QStringLiteral("--check"), Fixtures::path(fixture)});
  QCOMPARE(result.exitCode, exitCode);
  // The fixtures' made-up identity numbers draw warnings, which have tests of their own.
  QStringList lines = result.out.trimmed().split(u'\n');
  lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("提醒：")); });
  QCOMPARE(lines.join(u'\n'), out);
  // Nothing was written: the clean rows go in afterwards.
  const CliResult import = runCli({QStringLiteral("--database"), database, QStringLiteral("import"),
                                   Fixtures::path(QStringLiteral("persons-utf8.csv"))});
  QCOMPARE(import.out.trimmed(), QStringLiteral("imported 2 rows"));
}

// Workbooks of a few hundred kilobytes asking for gigabytes, imported within 1 GB of address
// space: what the import holds stays bounded, and running out of memory (here within 250 MB)
// ends the import with an error, never an abort.
void ImportCliTest::hostileWorkbooksStayWithinMemory_data() {
  QTest::addColumn<QByteArray>("sheetData");
  QTest::addColumn<QByteArray>("sharedStrings");
  QTest::addColumn<qint64>("addressSpace");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  const qint64 gigabyte = qint64(1) << 30;
  QTest::newRow("rows descending, each with a value in column XFD")
      << HostileXlsx::personRows(20000, true, true) << QByteArray() << gigabyte << 0
      << "imported 20000 rows" << QString();
  QTest::newRow("8,388,609 empty shared strings")
      << HostileXlsx::personRows(3, false, false) << QByteArray("<si/>").repeated((1 << 23) + 1)
      << gigabyte << 1 << QString()
      << "error: 工作簿人员.xlsx超出导入的上限：共享文字多于8,388,608条，没有导入任何数据。";
  QTest::newRow("64 million characters of shared strings in 250 MB")
      << HostileXlsx::personRows(3, false, false)
      << QByteArray("<si><t>" + QByteArray(32767, 'a') + "</t></si>").repeated(2048)
      << (qint64(250) << 20) << 1 << QString() << "error: ";
}

void ImportCliTest::hostileWorkbooksStayWithinMemory() {
  QFETCH(QByteArray, sheetData);
  QFETCH(QByteArray, sharedStrings);
  QFETCH(qint64, addressSpace);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QFETCH(QString, err);
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  const QString workbook = dir.filePath(QStringLiteral("人员.xlsx"));
  QVERIFY(HostileXlsx::write(workbook, sheetData, sharedStrings));
  sheetData.clear();
  sharedStrings.clear();
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const CliResult result = runCliWithin(
      addressSpace, {QStringLiteral("--database"), database, QStringLiteral("import"), workbook});
  QVERIFY2(result.err.startsWith(err), qPrintable(result.err));
  QCOMPARE(result.exitCode, exitCode);
  QCOMPARE(result.out.trimmed(), out);
}

QTEST_GUILESS_MAIN(ImportCliTest)
#include "tst_import_cli.moc"
