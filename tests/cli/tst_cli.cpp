#include <QSqlQuery>
#include <QtTest>

#include "cli/CliRunner.h"
#include "data/Database.h"
#include "data/Schema.h"

class CliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initCreatesTheFiveTablesAndCheckPasses();
  void initRefusesADatabaseWithTables();
  void checkRejectsWhatIsNotADatabase_data();
  void checkRejectsWhatIsNotADatabase();
  void checkReportsAMissingColumn();
  void unknownCommandShowsUsage();
};

void CliTest::initCreatesTheFiveTablesAndCheckPasses() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.db"));
  CliResult result = runCli({QStringLiteral("init"), QStringLiteral("--database"), path});
  QCOMPARE(result.exitCode, 0);
  QVERIFY(result.out.startsWith(QLatin1String("created 5 tables")));
  result = runCli({QStringLiteral("check"), QStringLiteral("--database"), path});
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(result.out.trimmed(), QStringLiteral("ok: ") + path);

  QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), QStringLiteral("probe"));
  for (const Schema::Table& table : Schema::tables())
    QCOMPARE(Schema::columnsOf(db, table.name), table.columns);
  db = QSqlDatabase();
  Database::close(QStringLiteral("probe"));
}

void CliTest::initRefusesADatabaseWithTables() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), path}).exitCode, 0);
  const CliResult again = runCli({QStringLiteral("--database=") + path, QStringLiteral("init")});
  QCOMPARE(again.exitCode, 1);
  QVERIFY(again.err.contains(QLatin1String("already has tables")));
}

void CliTest::checkRejectsWhatIsNotADatabase_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("exists");
  QTest::newRow("text file") << QByteArray(5000, 'x') << true;
  QTest::newRow("missing file") << QByteArray() << false;
}

void CliTest::checkRejectsWhatIsNotADatabase() {
  QFETCH(QByteArray, content);
  QFETCH(bool, exists);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("notes.db"));
  if (exists) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  const CliResult result = runCli({QStringLiteral("check"), QStringLiteral("--database"), path});
  QVERIFY(result.exitCode != 0);
  QCOMPARE(result.err.trimmed().count(QLatin1Char('\n')), 0);
  QVERIFY(result.err.startsWith(QLatin1String("error: ")));
  QCOMPARE(QFileInfo::exists(path), exists);
}

void CliTest::checkReportsAMissingColumn() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("old.db"));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QSqlQuery(db).exec(QStringLiteral("create table t_user(用户名 text, 注册时间 date)"));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  const CliResult result = runCli({QStringLiteral("check"), QStringLiteral("--database"), path});
  QCOMPARE(result.exitCode, 1);
  QVERIFY(result.out.contains(QLatin1String("missing table t_person")));
  QVERIFY(result.out.contains(QStringLiteral("table t_user: missing column 密码")));
}

void CliTest::unknownCommandShowsUsage() {
  const CliResult result = runCli({QStringLiteral("frobnicate")});
  QCOMPARE(result.exitCode, 2);
  QVERIFY(result.err.contains(QLatin1String("usage: velmora-cli")));
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
