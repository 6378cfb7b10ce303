#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/CliRunner.h"
#include "data/IdentityNumber.h"
#include "import/Fixtures.h"

// velmora-cli import on a fresh SQLite file per case.
class ImportCliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void importsOrRefuses_data();
  void importsOrRefuses();
  void secondImportSkipsTheStoredRows();
  void checkListsProblemsAndWritesNothing_data();
  void checkListsProblemsAndWritesNothing();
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
    const auto line = [](int key, const QString& number) {
      return QStringLiteral("%1,甲%1,女,,,,,,,,,,,,,2006-12-8,身份证,%2,否,\n")
          .arg(key)
          .arg(number);
    };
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
  QVERIFY(!check.out.contains(QStringLiteral("11010519491231002X")));
  const CliResult import =
      runCli({QStringLiteral("--database"), database, QStringLiteral("import"), sheet});
  QCOMPARE(import.out.trimmed(), QStringLiteral("imported 3 rows"));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(database);
    QVERIFY(db.open());
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("SELECT 证件号码 FROM t_person WHERE 编号 = 3")));
    QVERIFY(query.next());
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
