#include <QTemporaryDir>
#include <QtTest>

#include "cli/CliRunner.h"
#include "import/Fixtures.h"

// velmora-cli import on a fresh SQLite file per case.
class ImportCliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void importsOrRefuses_data();
  void importsOrRefuses();
  void secondImportRefusesTheFirstRow();
};

void ImportCliTest::importsOrRefuses_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  QTest::newRow("every row") << "persons-libreoffice.xls" << 0 << "imported 3 rows" << QString();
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
  QCOMPARE(result.out.trimmed(), out);
  QVERIFY2(result.err.startsWith(err), qPrintable(result.err));
}

void ImportCliTest::secondImportRefusesTheFirstRow() {
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), database}).exitCode, 0);
  const QStringList import{QStringLiteral("--database"), database, QStringLiteral("import"),
                           Fixtures::path(QStringLiteral("persons-writeexcel.xls"))};
  QCOMPARE(runCli(import).out.trimmed(), QStringLiteral("imported 3 rows"));
  const CliResult again = runCli(import);
  QCOMPARE(again.exitCode, 1);
  QVERIFY(again.err.startsWith(QStringLiteral("refused: 工作表第2行A列（编号）：编号101已存在。")));
}

QTEST_GUILESS_MAIN(ImportCliTest)
#include "tst_import_cli.moc"
