/*
 * Runs velmora-cli as its own process against a fresh SQLite file made with `init` in a temporary
 * folder, and compares the exit code, standard output and standard error of `import`, `import
 * --check` and `check`. The cases cover fixtures that import or are refused, repeated imports that
 * skip stored rows, files that cannot be read, a disk that fills up, workbooks built to inflate
 * far past their size run under an address-space limit, and the checking of identity numbers.
 * Several cases end by importing persons-utf8.csv, to show that the refused run left the database
 * usable and unchanged. runCliWithin is runCli with a memory limit added.
 */
#include <sys/stat.h>

#include <sys/resource.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/CliRunner.h"
#include "data/IdentityNumber.h"
#include "import/Fixtures.h"
#include "import/HostileXlsx.h"
#include "support/SmallDisk.h"
#include "support/TestPaths.h"

namespace {

// Returns an empty array when the file cannot be opened; the full-disk test treats empty as a
// failure.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE in this void helper return from the helper only.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A .csv of persons first..last, each with a remark of some length.
QByteArray personsCsv(int first, int last) {
  QByteArray csv =
      "编号,人员姓名,人员性别,人员年龄,出生年月,前工作单位,人员职称,下岗时间,下岗原因,所在城市,"
      "所在区,详细地址,邮政编码,家庭电话,手机,登记时间,证件类型,证件号码,是否办理,备注\n";
  // Each remark is 60 copies of 备, which is 180 bytes in UTF-8. 20000 rows therefore carry at
  // least 3.6 MB of remarks alone.
  for (int key = first; key <= last; ++key)
    csv += QStringLiteral(
               "%1,人员%1,男,40,1966-1-1,纺织厂,技术员,2004-1-1,破产,天津,河西区,"
               "友谊路%1号,300000,022-1234567,13900000000,2006-1-1,身份证,ID%1,否,%2\n")
               .arg(key)
               .arg(QString(60, u'备'))
               .toUtf8();
  return csv;
}

// velmora-cli with its address space limited to `bytes`, as on a machine short of memory.
CliResult runCliWithin(qint64 bytes, const QStringList& args) {
  QProcess process;
  // The modifier runs in the child after fork and before exec, so RLIMIT_AS limits velmora-cli
  // only. The soft and hard limits are set to the same value.
  process.setChildProcessModifier([bytes] {
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_AS, &limit);
  });
  process.start(TestPaths::buildDir() + QStringLiteral("/velmora-cli"), args);
  process.waitForStarted();
  // Standard input is closed, so the CLI cannot wait for input; the wait is bounded at 600000 ms.
  process.closeWriteChannel();
  process.waitForFinished(600000);
  // A process that crashed or was killed gives −1, which keeps an abort apart from an error exit
  // with code 1.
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
  void unreadableFilesAreRefusedWithTheirReason_data();
  void unreadableFilesAreRefusedWithTheirReason();
  void checkWarnsOfBytesTheCodePageLacks();
  void fullDiskSaysSoAndLeavesTheDatabaseAsItWas();
  void hostileWorkbooksStayWithinMemory_data();
  void hostileWorkbooksStayWithinMemory();
  void numbersAreCheckedAndStoredWithoutBlanks();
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
  // Row 4 is refused after 2 earlier rows were imported; the run exits 1.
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
  // err is matched with startsWith, so rows with an empty expected error accept any standard
  // error.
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
  // The same file imported twice into one database.
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const QStringList import{QStringLiteral("--database"), database, QStringLiteral("import"),
                           Fixtures::path(QStringLiteral("persons-writeexcel.xls"))};
  QCOMPARE(runCli(import).out.trimmed(), QStringLiteral("imported 3 rows"));
  const CliResult again = runCli(import);
  // The second run still exits 0: all 3 rows are skipped, none is imported.
  QCOMPARE(again.exitCode, 0);
  QCOMPARE(again.out.trimmed(),
           QStringLiteral("imported 0 rows, skipped 3 rows already in the register"));
}

void ImportCliTest::checkListsProblemsAndWritesNothing_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");
  // Problems are listed in sheet order, then the summary line. The exit code is 1 when there is
  // any problem and 0 when there are only warnings.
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

// Import and check alike refuse at once, naming the file and why, with exit status 1 and
// nothing written.
void ImportCliTest::unreadableFilesAreRefusedWithTheirReason_data() {
  QTest::addColumn<QString>("kind");  // "pipe", "file" (content) or "fixture"
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("err");
  QTest::newRow("pipe") << "pipe" << QByteArray()
                        << "不是普通文件（可能是管道、设备或文件夹），没有导入任何数据。";
  QByteArray unclosed = personsCsv(1, 6);
  unclosed.replace("友谊路3号", "\"友谊路3号");
  QTest::newRow("unclosed quote")
      << "file" << unclosed
      << "人员."
         "csv第4行以引号开始的字段没有结束的引号，其后各行都会并入这一个字段，没有导入任何数据。";
  QTest::newRow("neither UTF-8 nor GB18030")
      << "fixture" << QByteArray("persons-cp1252.csv")
      << "persons-cp1252.csv第2行有无法识别的字节：文件不是完整的UTF-8、UTF-16，也不是GB18030编码，"
         "没有导入任何数据。请另存为UTF-8编码后再导入。";
  QTest::newRow("Excel 95 with a password")
      << "fixture" << QByteArray("biff5-password.xls")
      << "工作簿biff5-password.xls设有密码保护，请去掉密码后再导入。";
}

void ImportCliTest::unreadableFilesAreRefusedWithTheirReason() {
  QFETCH(QString, kind);
  QFETCH(QByteArray, content);
  QFETCH(QString, err);
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  QString path = dir.filePath(QStringLiteral("人员.csv"));
  // The path is a FIFO, a file holding `content`, or a fixture named by `content`.
  if (kind == QLatin1String("pipe"))
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  else if (kind == QLatin1String("file"))
    writeFile(path, content);
  else
    path = Fixtures::path(QString::fromUtf8(content));
  // Both the import and the check are run against the same file; each must print nothing on
  // standard output and end its standard error with the same reason.
  for (const QStringList& command :
       {QStringList{QStringLiteral("import"), path},
        QStringList{QStringLiteral("import"), QStringLiteral("--check"), path}}) {
    const CliResult result = runCli(QStringList{QStringLiteral("--database"), database} + command);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.startsWith(QStringLiteral("error: ")) && result.err.trimmed().endsWith(err),
             qPrintable(result.err));
  }
  const CliResult import = runCli({QStringLiteral("--database"), database, QStringLiteral("import"),
                                   Fixtures::path(QStringLiteral("persons-utf8.csv"))});
  QCOMPARE(import.out.trimmed(), QStringLiteral("imported 2 rows"));
}

// An Excel 5.0/95 text with a byte its code page lacks is named by its cell, as a warning.
void ImportCliTest::checkWarnsOfBytesTheCodePageLacks() {
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  // The run exits 0, because the odd byte only draws a warning; the cell shows U+FFFD in its
  // place.
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const CliResult result =
      runCli({QStringLiteral("--database"), database, QStringLiteral("import"),
              QStringLiteral("--check"), Fixtures::path(QStringLiteral("biff5-stray-byte.xls"))});
  QCOMPARE(result.exitCode, 0);
  QVERIFY2(
      result.out.contains(QStringLiteral(
          "提醒：工作表第3行B列（人员姓名）：有无法按工作簿的文字编码识别的字符（显示为“\uFFFD”），"
          "请核对原文\n")),
      qPrintable(result.out));
}

// The database on a disk that fills up during the import: the clerk's words, as export, backup
// and restore say it, and the database as it was.
void ImportCliTest::fullDiskSaysSoAndLeavesTheDatabaseAsItWas() {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("disk"));
  QVERIFY(QDir().mkpath(folder));
  // SmallDisk mounts a 1m file system over the folder. Without root it cannot be mounted and the
  // case is skipped.
  SmallDisk disk(folder, QStringLiteral("1m"));
  if (!disk.mounted()) QSKIP("mounting a small disk needs root");
  const QString database = folder + QStringLiteral("/v.db");
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const QString few = dir.filePath(QStringLiteral("few.csv"));
  // 3 rows go in first, so the database holds data whose bytes can be compared afterwards.
  writeFile(few, personsCsv(1, 3));
  QCOMPARE(runCli({QStringLiteral("--database"), database, QStringLiteral("import"), few}).exitCode,
           0);
  const QByteArray before = readAll(database);
  QVERIFY(!before.isEmpty());

  const QString many = dir.filePath(QStringLiteral("many.csv"));
  // Persons 101..20100 make 20000 rows with at least 3.6 MB of remarks, more than the 1 MB disk
  // can hold.
  writeFile(many, personsCsv(101, 20100));
  const CliResult result =
      runCli({QStringLiteral("--database"), database, QStringLiteral("import"), many});
  QCOMPARE(result.exitCode, 1);
  QCOMPARE(result.out, QString());
  QCOMPARE(result.err, QStringLiteral("error: 磁盘空间不足，导入未完成，数据库未改动\n"));
  // The file is byte for byte what it was before the failed import.
  QVERIFY(readAll(database) == before);
  const CliResult check = runCli({QStringLiteral("--database"), database, QStringLiteral("check")});
  QCOMPARE(check.exitCode, 0);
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
  // 2^30 bytes. The first row's 20000 persons come in descending order, each also filling column
  // XFD, and must import within this limit.
  const qint64 gigabyte = qint64(1) << 30;
  QTest::newRow("rows descending, each with a value in column XFD")
      << HostileXlsx::personRows(20000, true, true) << QByteArray() << gigabyte << 0
      << "imported 20000 rows" << QString();
  // (1 << 23) + 1 = 8,388,609 empty items, one more than the 8,388,608 that the error message
  // names.
  QTest::newRow("8,388,609 empty shared strings")
      << HostileXlsx::personRows(3, false, false) << QByteArray("<si/>").repeated((1 << 23) + 1)
      << gigabyte << 1 << QString()
      << "error: 工作簿人员.xlsx超出导入的上限：共享文字多于8,388,608条，没有导入任何数据。";
  // 2048 items of 32767 characters each make 67,106,816 characters, to be read under 250 × 2^20 =
  // 262,144,000 bytes of address space. Only the "error: " prefix is required.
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
  // The XML arrays, tens of megabytes for the shared-string rows, are released before the CLI
  // runs.
  sheetData.clear();
  sharedStrings.clear();
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const CliResult result = runCliWithin(
      addressSpace, {QStringLiteral("--database"), database, QStringLiteral("import"), workbook});
  // err is checked first, so a failure prints the CLI's standard error.
  QVERIFY2(result.err.startsWith(err), qPrintable(result.err));
  QCOMPARE(result.exitCode, exitCode);
  QCOMPARE(result.out.trimmed(), out);
}

// A number born after today fails its check like a day that does not exist; a number with
// blanks around it is checked and stored without them.
void ImportCliTest::numbersAreCheckedAndStoredWithoutBlanks() {
  const auto bornOn = [](const QDate& day) -> QString {
    const QString first17 =
        QStringLiteral("110105") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("002");
    return first17 + IdentityNumber::checkCharacter(first17);
  };
  const QString tomorrow = bornOn(QDate::currentDate().addDays(1));
  const QString farAhead = bornOn(QDate(9999, 12, 31));
  QTemporaryDir dir;
  const QString sheet = dir.filePath(QStringLiteral("persons.csv"));
  {
    QFile file(sheet);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString text = QStringLiteral(
        "编号,人员姓名,人员性别,人员年龄,出生年月,前工作单位,人员职称,下岗时间,下岗原因,所在城市,"
        "所在区,详细地址,邮政编码,家庭电话,手机,登记时间,证件类型,证件号码,是否办理,备注\n");
    // Each row fills only the key, name, sex, registration date, document type and number.
    const auto line = [](int key, const QString& number) {
      return QStringLiteral("%1,甲%1,女,,,,,,,,,,,,,2006-12-8,身份证,%2,否,\n")
          .arg(key)
          .arg(number);
    };
    // Row 3 has two spaces before its valid number and one after it.
    text +=
        line(1, tomorrow) + line(2, farAhead) + line(3, QStringLiteral("  11010519491231002X "));
    file.write(text.toUtf8());
  }
  const QString database = dir.filePath(QStringLiteral("v.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const CliResult check = runCli({QStringLiteral("--database"), database, QStringLiteral("import"),
                                  QStringLiteral("--check"), sheet});
  QVERIFY2(check.out.contains(QStringLiteral("证件号码“%1”出生日期不对").arg(tomorrow)),
           qPrintable(check.out));
  QVERIFY(check.out.contains(QStringLiteral("证件号码“%1”出生日期不对").arg(farAhead)));
  // The padded valid number draws no warning, so it does not appear in the output at all.
  QVERIFY(!check.out.contains(QStringLiteral("11010519491231002X")));
  const CliResult import =
      runCli({QStringLiteral("--database"), database, QStringLiteral("import"), sheet});
  QCOMPARE(import.out.trimmed(), QStringLiteral("imported 3 rows"));
  {
    // A separate connection named "raw" reads the stored value straight from the file. It lives in
    // its own block, so db and query are gone before removeDatabase drops the connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(database);
    QVERIFY(db.open());
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("SELECT 证件号码 FROM t_person WHERE 编号 = 3")));
    QVERIFY(query.next());
    // The stored number has no spaces around it.
    QCOMPARE(query.value(0).toString(), QStringLiteral("11010519491231002X"));
    query.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  // The same sheet again: its rows are the ones stored, the padded number included.
  const CliResult again =
      runCli({QStringLiteral("--database"), database, QStringLiteral("import"), sheet});
  QCOMPARE(again.out.trimmed(),
           QStringLiteral("imported 0 rows, skipped 3 rows already in the register"));
}

QTEST_GUILESS_MAIN(ImportCliTest)
#include "tst_import_cli.moc"
