/*
 * Runs the command-line tool against a PostgreSQL server, giving each test case an empty database
 * of its own. initTestCase skips every case when no server is configured. init then creates a
 * database named from the process id and a counter, and keeps its URL in url_ so the cases can
 * pass it to runCli. Each case drives the tool, then looks into the database directly through a
 * connection named "probe". cleanup closes that connection, drops the database through the shared
 * admin connection and clears the environment variable, so no case sees another's database or
 * setting.
 */
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "cli/CliRunner.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"
#include "desks/PausedImport.h"
#include "support/Patience.h"
#include "support/TestPaths.h"

namespace {

// The cluster's own database, where databases for each case are made and dropped.
QSqlDatabase admin() {
  // The connection is kept by name, so the first call opens it and every later call in init,
  // cleanup or a case reuses it.
  const QString name = QStringLiteral("cluster admin");
  if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
  // The parse result is dereferenced unchecked: this runs only after initTestCase has found the
  // server variable set, and the database it names is the one administered, not a case's own.
  const auto location = *DatabaseLocation::parse(qEnvironmentVariable("VELMORA_TEST_POSTGRES"));
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  db.setDatabaseName(location.databaseName);
  db.setHostName(location.host);
  // A port of zero or less is left unset, so the driver's default port applies.
  if (location.port > 0) db.setPort(location.port);
  db.setUserName(location.user);
  // Without the admin connection no case could make its database, so the whole run stops here.
  if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
  return db;
}

}  // namespace

// velmora-cli against a PostgreSQL server: each case gets an empty database of its own.
class SharedCliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void initCreatesTheTablesAndCheckPasses_data();
  void initCreatesTheTablesAndCheckPasses();
  void initRefusesADatabaseWithTables();
  void checkOfAnEmptyOrMissingDatabaseSaysSo_data();
  void checkOfAnEmptyOrMissingDatabaseSaysSo();
  void addUserStoresNoPasswordInTheClear();
  void importTwiceRefusesTheSecondAndKeysGoOn();
  void importWaitingForAnotherDesksImportSaysSoAndGoesOn();
  void backupWritesADumpThatPgRestoreReads_data();
  void backupWritesADumpThatPgRestoreReads();

 private:
  QString name_;  // of this case's database
  QString url_;
};

void SharedCliTest::initTestCase() {
  // Skipping in initTestCase skips every case of the class, so init and cleanup never run without
  // a server.
  if (qEnvironmentVariableIsEmpty("VELMORA_TEST_POSTGRES"))
    QSKIP("needs a PostgreSQL server (scripts/with-test-postgres)");
}

void SharedCliTest::init() {
  // The counter outlives each case, so process id plus counter names a new database every time,
  // e.g. process 4242's second case ends in _4242_2.
  static int made = 0;
  name_ = QStringLiteral("velmora_cli_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
  // The name is only a lowercase prefix, digits and underscores, so it is spliced into the
  // statement without quoting.
  Sql::exec(admin(), QStringLiteral("CREATE DATABASE ") + name_);
  DatabaseLocation location =
      *DatabaseLocation::parse(qEnvironmentVariable("VELMORA_TEST_POSTGRES"));
  // Same server and credentials as the admin connection; only the database changes, and display()
  // turns that into the URL the cases pass to --database.
  location.databaseName = name_;
  url_ = location.display();
}

void SharedCliTest::cleanup() {
  // The probe connection is closed before its database is dropped.
  Database::close(QStringLiteral("probe"));
  // IF EXISTS covers the case that drops its own database first; WITH (FORCE) lets the drop go
  // ahead even if a session is still connected.
  Sql::exec(admin(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
  // Unset after each case so a row that passed the URL by option never inherits the previous row's
  // environment value.
  qunsetenv("VELMORA_DATABASE");
}

void SharedCliTest::initCreatesTheTablesAndCheckPasses_data() {
  // Each row gives the database the other way: as the --database option, or only through the
  // environment.
  QTest::addColumn<bool>("fromEnvironment");
  QTest::newRow("--database") << false;
  QTest::newRow("VELMORA_DATABASE") << true;
}

void SharedCliTest::initCreatesTheTablesAndCheckPasses() {
  QFETCH(bool, fromEnvironment);
  auto run = [&](const QString& command) {
    if (fromEnvironment) {
      // Set again before every command rather than once, since the lambda is the only place that
      // knows the row.
      qputenv("VELMORA_DATABASE", url_.toUtf8());
      return runCli({command});
    }
    return runCli({QStringLiteral("--database"), url_, command});
  };
  CliResult result = run(QStringLiteral("init"));
  QCOMPARE(result.err, QString());
  QCOMPARE(result.exitCode, 0);
  // init reports the number of tables it made and the rights it gave the two roles.
  QCOMPARE(result.out.trimmed(),
           QStringLiteral("created 5 tables in ") + url_ +
               QStringLiteral("\nrights: the tables belong to velmora_owner; velmora_desks may "
                              "read and change the register and only read and add to the log"));
  // A freshly created register must pass check with an empty log.
  result = run(QStringLiteral("check"));
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(result.out.trimmed(), QStringLiteral("log: 0 lines, the chain is intact\nok: ") + url_);

  const QSqlDatabase db = Database::open(*DatabaseLocation::parse(url_), QStringLiteral("probe"));
  // Only the leading columns are compared, so the check holds as long as the database starts with
  // the schema's columns in the schema's order: a table listing 6 columns passes if its first 6
  // match.
  for (const Schema::Table& table : Schema::tables())
    QCOMPARE(Schema::columnsOf(db, table.name).mid(0, table.columns.size()), table.columns);
}

void SharedCliTest::initRefusesADatabaseWithTables() {
  QCOMPARE(runCli({QStringLiteral("--database"), url_, QStringLiteral("init")}).exitCode, 0);
  // The password is fed on standard input; one added user makes the database no longer empty.
  QCOMPARE(runCli({QStringLiteral("--database"), url_, QStringLiteral("adduser"),
                   QStringLiteral("admin")},
                  "s3cret-pw\n")
               .exitCode,
           0);
  const CliResult again = runCli({QStringLiteral("--database"), url_, QStringLiteral("init")});
  QCOMPARE(again.exitCode, 1);
  QVERIFY2(again.err.contains(QLatin1String("already has tables")), qPrintable(again.err));
  const QSqlDatabase db = Database::open(*DatabaseLocation::parse(url_), QStringLiteral("probe"));
  // The user row survives the refused init, which shows the existing tables were left as they
  // were.
  QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_user")).toInt(), 1);
}

void SharedCliTest::checkOfAnEmptyOrMissingDatabaseSaysSo_data() {
  QTest::addColumn<bool>("missing");
  QTest::addColumn<QString>("said");
  QTest::newRow("empty database") << false << "数据库中没有Velmora的数据表";
  QTest::newRow("no such database") << true << "无法连接数据库";
}

void SharedCliTest::checkOfAnEmptyOrMissingDatabaseSaysSo() {
  QFETCH(bool, missing);
  QFETCH(QString, said);
  // The missing row drops the case's own database before the command runs; cleanup's IF EXISTS
  // then has nothing to drop.
  if (missing) Sql::exec(admin(), QStringLiteral("DROP DATABASE ") + name_);
  const CliResult result = runCli({QStringLiteral("--database"), url_, QStringLiteral("check")});
  QCOMPARE(result.exitCode, 1);
  // The message starts with "error: " and, after trimming, holds no line break, so it is one line.
  QVERIFY2(result.err.startsWith(QStringLiteral("error: ") + said), qPrintable(result.err));
  QCOMPARE(result.err.trimmed().count(QLatin1Char('\n')), 0);
  // Checking never creates the tables.
  if (!missing)
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             Database::open(*DatabaseLocation::parse(url_), QStringLiteral("probe"),
                                            Database::Missing::Refuse));
}

void SharedCliTest::addUserStoresNoPasswordInTheClear() {
  QCOMPARE(runCli({QStringLiteral("--database"), url_, QStringLiteral("init")}).exitCode, 0);
  // The password goes in on standard input, never on the command line.
  const CliResult result = runCli(
      {QStringLiteral("--database"), url_, QStringLiteral("adduser"), QStringLiteral("王芳")},
      "Pa55-word\n");
  QCOMPARE(result.exitCode, 0);
  // The first account is an administrator.
  QCOMPARE(result.out.trimmed(), QStringLiteral("added user 王芳 (管理员) to ") + url_);
  // Any fragment of the password in either output stream fails the case.
  QVERIFY(!result.out.contains(QLatin1String("Pa55")) &&
          !result.err.contains(QLatin1String("Pa55")));
  const QSqlDatabase db = Database::open(*DatabaseLocation::parse(url_), QStringLiteral("probe"));
  QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT 用户名, 密码 FROM t_user"));
  QVERIFY(query.next());
  QCOMPARE(query.value(0).toString(), QStringLiteral("王芳"));
  // The stored value in the password column must not hold that fragment either, so it is not the
  // password as typed.
  QVERIFY(!query.value(1).toString().contains(QLatin1String("Pa55")));
}

void SharedCliTest::importTwiceRefusesTheSecondAndKeysGoOn() {
  QCOMPARE(runCli({QStringLiteral("--database"), url_, QStringLiteral("init")}).exitCode, 0);
  const QStringList import{
      QStringLiteral("--database"), url_, QStringLiteral("import"),
      TestPaths::sourceDir() + QStringLiteral("/tests/fixtures/persons-writeexcel.xls")};
  // The fixture holds three rows.
  CliResult result = runCli(import);
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(result.out.trimmed(), QStringLiteral("imported 3 rows"));
  // The same rows again are passed over; a row since changed in the register is refused.
  {
    // The block ends this handle before the probe connection is closed below.
    const QSqlDatabase db = Database::open(*DatabaseLocation::parse(url_), QStringLiteral("probe"));
    // Changing the name of row 101 makes the second import meet a row that differs from the
    // register.
    Sql::exec(db, QStringLiteral("UPDATE t_person SET 人员姓名 = ? WHERE 编号 = 101"),
              {QStringLiteral("改过")});
  }
  Database::close(QStringLiteral("probe"));
  // Unchanged rows are passed over, but the changed one makes the whole import fail with exit code
  // 1.
  result = runCli(import);
  QCOMPARE(result.exitCode, 1);
  QVERIFY2(
      result.err.startsWith(QStringLiteral("refused: 工作表第2行A列（编号）：编号101已存在。")),
      qPrintable(result.err));

  // A person added by hand afterwards gets a key of its own, past the imported ones.
  const QSqlDatabase db = Database::open(*DatabaseLocation::parse(url_), QStringLiteral("probe"));
  // Still three rows: the refused import added nothing.
  QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_person")).toInt(), 3);
  const int largest = Sql::scalar(db, QStringLiteral("SELECT max(编号) FROM t_person")).toInt();
  // The insert gives no key and RETURNING hands back the one assigned, which must lie beyond the
  // largest imported key, so the imported explicit keys did not leave the generator behind them.
  const int added = Sql::scalar(db,
                                QStringLiteral("INSERT INTO t_person(人员姓名) VALUES(?) "
                                               "RETURNING 编号"),
                                {QStringLiteral("新人")})
                        .toInt();
  QVERIFY(added > largest);
}

void SharedCliTest::importWaitingForAnotherDesksImportSaysSoAndGoesOn() {
  QCOMPARE(runCli({QStringLiteral("--database"), url_, QStringLiteral("init")}).exitCode, 0);
  // Another desk's import is held open on the same database until resume() is called.
  PausedImport other(*DatabaseLocation::parse(url_), 1001, 1600);
  QCOMPARE(other.error(), QString());
  QProcess cli;
  // Standard error becomes the read channel, so waitForReadyRead wakes on the messages the command
  // writes there.
  cli.setReadChannel(QProcess::StandardError);
  cli.start(TestPaths::buildDir() + QStringLiteral("/velmora-cli"),
            {QStringLiteral("--database"), url_, QStringLiteral("import"),
             TestPaths::sourceDir() + QStringLiteral("/tests/fixtures/persons-writeexcel.xls")});
  // The other desk's import ends once the command said that it waits.
  const QString waiting =
      QStringLiteral("another import is running on this database; waiting for it to finish\n");
  QString err;
  // Reads until the waiting line appears or a read times out; only then is the other import
  // released, so the command is shown to have waited rather than run at once.
  while (!err.contains(waiting) && cli.waitForReadyRead(Patience::kHangMilliseconds))
    err += QString::fromUtf8(cli.readAllStandardError());
  other.resume();
  QVERIFY(cli.waitForFinished(Patience::kHangMilliseconds));
  // Whatever the command wrote after the other import ended is gathered here.
  err += QString::fromUtf8(cli.readAllStandardError());

  // Exactly the two lines, waiting first and then going on, with nothing else on standard error.
  QCOMPARE(err, waiting + QStringLiteral("the other import has finished; importing\n"));
  QCOMPARE(cli.exitCode(), 0);
  QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), QStringLiteral("imported 3 rows\n"));
  QCOMPARE(other.error(), QString());
  // The held import finished its own rows as well.
  QCOMPARE(other.result().imported, 600);
}

void SharedCliTest::backupWritesADumpThatPgRestoreReads_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("custom archive") << QStringLiteral("register.dump");
  QTest::newRow("plain SQL") << QStringLiteral("register.sql");
}

void SharedCliTest::backupWritesADumpThatPgRestoreReads() {
  QFETCH(QString, file);
  // The case depends on pg_dump being installed; without it the case is skipped.
  if (QStandardPaths::findExecutable(QStringLiteral("pg_dump")).isEmpty())
    QSKIP("pg_dump is not installed");
  // Here --database follows the command name, so the option is taken in either position.
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), url_}).exitCode, 0);
  QTemporaryDir dir;
  const QString path = dir.filePath(file);
  const CliResult result =
      runCli({QStringLiteral("--database"), url_, QStringLiteral("backup"), path});
  QVERIFY2(result.exitCode == 0, qPrintable(result.err));
  QProcess list;
  // The file name's extension picks the check: a .sql file is read as text, any other file is
  // listed by pg_restore.
  if (file.endsWith(QLatin1String(".sql"))) {
    QFile dump(path);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QVERIFY(dump.readAll().contains("CREATE TABLE public.t_person"));
  } else {
    list.start(QStringLiteral("pg_restore"), {QStringLiteral("--list"), path});
    QVERIFY(list.waitForFinished(Patience::kHangMilliseconds));
    QCOMPARE(list.exitCode(), 0);
    QVERIFY(list.readAllStandardOutput().contains("TABLE public t_person"));
  }
  // The chosen file is the only entry in the folder, hidden ones included, so no partial or
  // temporary file is left behind.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
}

QTEST_GUILESS_MAIN(SharedCliTest)
#include "tst_sharedcli.moc"
