/*
 * Runs velmora-cli, and for help and version also the window program velmora, as separate
 * processes, mostly through runCli. Each test makes its own database in a QTemporaryDir and then
 * checks exit codes, the exact text on standard output and error, and what the file holds
 * afterwards. The file is inspected through Database and Schema or through a raw QSQLITE
 * connection named raw. Exit code 0 is success, 1 a refusal with an error line, and 2 a usage
 * error such as an unknown command or kind. A raw connection is closed, its handle dropped and the
 * name removed before the next test step opens one under the same name.
 */
#include <unistd.h>
#include <QSqlQuery>
#include <QtTest>
#include <memory>

#include "cli/CliRunner.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "support/Patience.h"
#include "support/SmallDisk.h"
#include "support/TestPaths.h"

// Each private slot is a QtTest test function; a slot ending in _data supplies the rows for the
// slot of the same name, which QtTest runs once per row.
class CliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initCreatesTheFiveTablesAndCheckPasses();
  void initRefusesADatabaseWithTables();
  void checkRejectsWhatIsNotADatabase_data();
  void checkRejectsWhatIsNotADatabase();
  void checkReportsAMissingColumn();
  void aUserNameIsOneAccount_data();
  void aUserNameIsOneAccount();
  void unknownCommandShowsUsage();
  void helpAndVersionGoToStandardOutput_data();
  void helpAndVersionGoToStandardOutput();
  void aMissingDatabaseIsToldInWords_data();
  void aMissingDatabaseIsToldInWords();
  void readOnlyCommandsChangeNoByte_data();
  void readOnlyCommandsChangeNoByte();
  void logPrintsNewestFirstBySinceAndUser_data();
  void logPrintsNewestFirstBySinceAndUser();
  void logRefusesAnUnknownKind();
};

void CliTest::initCreatesTheFiveTablesAndCheckPasses() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.db"));
  CliResult result = runCli({QStringLiteral("init"), QStringLiteral("--database"), path});
  QCOMPARE(result.exitCode, 0);
  // Only the start of init's output is compared, so any text after the table count may vary.
  QVERIFY(result.out.startsWith(QLatin1String("created 5 tables")));
  result = runCli({QStringLiteral("check"), QStringLiteral("--database"), path});
  QCOMPARE(result.exitCode, 0);
  // On a fresh database check prints an empty log, the note about the log's chain, then ok and the
  // path; trimmed drops the final newline.
  QCOMPARE(result.out.trimmed(),
           QStringLiteral("log: 0 lines, the chain is intact\nnote: anyone who can write the "
                          "database file can change it, the log included; the log's chain shows "
                          "that a line was changed or removed, it cannot prevent it\nok: ") +
               path);

  // The file is opened directly under the connection name probe; mid(0, n) compares only each
  // table's first n columns, so later columns are allowed.
  QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), QStringLiteral("probe"));
  for (const Schema::Table& table : Schema::tables())
    QCOMPARE(Schema::columnsOf(db, table.name).mid(0, table.columns.size()), table.columns);
  // The handle is cleared first so no copy of the probe connection is still alive when
  // Database::close is called on that name.
  db = QSqlDatabase();
  Database::close(QStringLiteral("probe"));
}

void CliTest::initRefusesADatabaseWithTables() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), path}).exitCode, 0);
  // The second run puts --database=PATH before the command, so the joined option form and either
  // order are both accepted.
  const CliResult again = runCli({QStringLiteral("--database=") + path, QStringLiteral("init")});
  // Exit code 1 with the reason on standard error, as for the other refusals in this file.
  QCOMPARE(again.exitCode, 1);
  QVERIFY(again.err.contains(QLatin1String("already has tables")));
}

void CliTest::checkRejectsWhatIsNotADatabase_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("exists");
  // 5000 bytes of 'x': a file that exists but is no database.
  QTest::newRow("text file") << QByteArray(5000, 'x') << true;
  // No file at all; exists false also makes the test check that check does not create one.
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
  // The error is a single line: once trimmed, no newline is left in it.
  QCOMPARE(result.err.trimmed().count(QLatin1Char('\n')), 0);
  QVERIFY(result.err.startsWith(QLatin1String("error: ")));
  // check leaves the path as it found it: the text file stays, and a missing file is not created.
  QCOMPARE(QFileInfo::exists(path), exists);
}

void CliTest::checkReportsAMissingColumn() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("old.db"));
  {
    // A raw QSQLITE connection builds a t_user with only 用户名 and 注册时间 and no other table.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QSqlQuery(db).exec(QStringLiteral("create table t_user(用户名 text, 注册时间 date)"));
    db.close();
  }
  // The inner scope has ended the QSqlDatabase handle, so the connection can be removed while
  // nothing uses it.
  QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  const CliResult result = runCli({QStringLiteral("check"), QStringLiteral("--database"), path});
  // The findings go to standard output, not standard error, and make check exit with 1.
  QCOMPARE(result.exitCode, 1);
  QVERIFY(result.out.contains(QLatin1String("missing table t_person")));
  QVERIFY(result.out.contains(QStringLiteral("table t_user: missing column 密码")));
}

void CliTest::aUserNameIsOneAccount_data() {
  QTest::addColumn<QString>("second");
  QTest::newRow("same name") << "admin管理员";
  // Differs from the first name only in letter case, so the refusal below shows names are compared
  // without case.
  QTest::newRow("other letter case") << "ADMIN管理员";
}

// adduser refuses a name that has an account; a database made before names were unique keeps
// working with its duplicate, which check names, and gets the unique index once it is gone.
void CliTest::aUserNameIsOneAccount() {
  QFETCH(QString, second);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.db"));
  // The first adduser needs no --user and gets its password, secret-1, as the only input line.
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), path}).exitCode, 0);
  const QString first = QStringLiteral("admin管理员");
  QCOMPARE(
      runCli({QStringLiteral("adduser"), QStringLiteral("--database"), path, first}, "secret-1\n")
          .exitCode,
      0);
  // Later accounts are added by an administrator: the first account is one.
  const QStringList asFirst = {QStringLiteral("--user"), first};
  // This call sends two lines: secret-1, the first account's password, then the password for the
  // new account.
  const CliResult refused = runCli(
      QStringList{QStringLiteral("adduser"), QStringLiteral("--database"), path, second} + asFirst,
      "secret-1\nsecret-2\n");
  QCOMPARE(refused.exitCode, 1);
  // The whole message is compared, with the name exactly as it was given.
  QCOMPARE(refused.err.trimmed(),
           QStringLiteral("error: a user named %1 exists already").arg(second));

  // An older database: no unique index, the name twice.
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QSqlQuery query(db);
    // Without t_user_用户名 the duplicate name can be inserted below.
    QVERIFY(query.exec(QStringLiteral("DROP INDEX t_user_用户名")));
    QVERIFY(query.exec(
        QStringLiteral("INSERT INTO t_user (用户名, 密码) VALUES ('%1', 'x')").arg(second)));
    // A duplicate cannot be added while the index is there.
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  // check names the duplicated user and the count 2, exits with 1, and its output is printed if
  // the match fails.
  CliResult check = runCli({QStringLiteral("check"), QStringLiteral("--database"), path});
  QCOMPARE(check.exitCode, 1);
  QVERIFY2(check.out.contains(QStringLiteral("table t_user: user name ")) &&
               check.out.contains(QStringLiteral("belongs to 2 accounts")),
           qPrintable(check.out));
  // Opening it for writing keeps it usable; once the extra account is gone it gets the index.
  QCOMPARE(
      runCli(QStringList{QStringLiteral("adduser"), QStringLiteral("--database"), path, second} +
                 asFirst,
             "secret-1\nsecret-3\n")
          .exitCode,
      1);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    // Removes the row inserted above, which was given the password 'x'.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DELETE FROM t_user WHERE 密码 = 'x'")));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("raw"));
  // A distinct name, second, is added as the first account once the duplicate is gone.
  QCOMPARE(runCli(QStringList{QStringLiteral("adduser"), QStringLiteral("--database"), path,
                              QStringLiteral("second")} +
                      asFirst,
                  "secret-1\nsecret-4\n")
               .exitCode,
           0);
  check = runCli({QStringLiteral("check"), QStringLiteral("--database"), path});
  // With the duplicate gone, check passes.
  QCOMPARE(check.exitCode, 0);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    QSqlQuery query(db);
    // The index is back in sqlite_master under its old name.
    QVERIFY(query.exec(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 't_user_用户名'")));
    QVERIFY(query.next());
    // An insert whose name matches the existing second apart from letter case must fail while the
    // index is there.
    QVERIFY(!QSqlQuery(db).exec(QStringLiteral("INSERT INTO t_user (用户名) VALUES ('SECOND')")));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

void CliTest::unknownCommandShowsUsage() {
  const CliResult result = runCli({QStringLiteral("frobnicate")});
  // An unknown command is a usage error: exit code 2, with the usage text on standard error.
  QCOMPARE(result.exitCode, 2);
  QVERIFY(result.err.contains(QLatin1String("usage: velmora-cli")));
}

void CliTest::helpAndVersionGoToStandardOutput_data() {
  QTest::addColumn<QString>("program");
  QTest::addColumn<QString>("option");
  QTest::addColumn<QString>("expected");
  // Both programs, the command line one and the window one, get the same three rows.
  for (const char* program : {"velmora-cli", "velmora"}) {
    const QString usage = QStringLiteral("usage: %1 [--database LOCATION]").arg(program);
    QTest::addRow("%s --help", program) << program << "--help" << usage;
    QTest::addRow("%s -h", program) << program << "-h" << usage;
    // --version prints the program name and 1.0.0; --help and -h both start with the usage line
    // naming the program.
    QTest::addRow("%s --version", program)
        << program << "--version" << QStringLiteral("%1 1.0.0\n").arg(program);
  }
}

// The window program answers without a display: it opens no window for them.
void CliTest::helpAndVersionGoToStandardOutput() {
  QFETCH(QString, program);
  QFETCH(QString, option);
  QFETCH(QString, expected);
  QProcess process;
  // Starting from the test's own environment, these variables are removed so the process gets no
  // display settings from it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  process.setProcessEnvironment(environment);
  // Started directly rather than through runCli, so both the program and its environment can be
  // chosen.
  process.start(TestPaths::buildDir() + QLatin1Char('/') + program, {option});
  QVERIFY(process.waitForFinished(Patience::kHangMilliseconds));
  // NormalExit rules out a crash, and the empty standard error below shows nothing went to the
  // wrong stream.
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 0);
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  QVERIFY2(out.startsWith(expected), qPrintable(out));
  QCOMPARE(process.readAllStandardError(), QByteArray());
}

void CliTest::aMissingDatabaseIsToldInWords_data() {
  QTest::addColumn<QStringList>("command");
  QTest::newRow("check") << QStringList{QStringLiteral("check")};
  // import is given a fixture workbook that exists, so the database is the only missing file.
  QTest::newRow("import") << QStringList{
      QStringLiteral("import"),
      TestPaths::sourceDir() + QStringLiteral("/tests/fixtures/biff5-cp936.xls")};
}

void CliTest::aMissingDatabaseIsToldInWords() {
  QFETCH(QStringList, command);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("none.db"));
  const CliResult result = runCli(QStringList{QStringLiteral("--database"), path} + command);
  QCOMPARE(result.exitCode, 1);
  // The whole of standard error is compared: one line naming the path.
  QCOMPARE(result.err, QStringLiteral("error: 数据库文件不存在: %1\n").arg(path));
  // Reporting the missing file must not create it.
  QVERIFY(!QFileInfo::exists(path));
}

namespace {

// Every file of a folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder) {
  QMap<QString, QByteArray> files;
  const QDir dir(folder);
  // Hidden files are included so that dot files are compared too; subfolders are not listed.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    QFile file(dir.filePath(name));
    // A file that cannot be opened is left out of the map instead of failing the snapshot.
    if (file.open(QIODevice::ReadOnly)) files.insert(name, file.readAll());
  }
  return files;
}

// A folder nobody may write to, holding a copy of `file`: a read-only disk when running as
// root (who writes anywhere else), otherwise a folder without write permission.
class ReadOnlyFolder {
 public:
  // SmallDisk gets the folder and the size 4m; whether it ends up mounted decides how hold makes
  // the folder read-only.
  explicit ReadOnlyFolder(const QString& path) : path_(path), disk_(path, QStringLiteral("4m")) {}
  // Without a mount, owner write permission is given back so the folder and its copy can be
  // removed afterwards.
  ~ReadOnlyFolder() {
    if (!disk_.mounted())
      QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // Copies the file in while the folder is still writable, then locks the folder; returns false
  // when either step fails.
  bool hold(const QString& file) {
    if (!QFile::copy(file, QDir(path_).filePath(QFileInfo(file).fileName()))) return false;
    if (disk_.mounted()) return disk_.makeReadOnly();
    // For root, permission bits do not stop writes, so this case returns false and the caller
    // skips the test.
    return ::geteuid() != 0 && QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
  }

 private:
  QString path_;
  // Read by both hold and the destructor to pick the same way of locking and unlocking.
  SmallDisk disk_;
};

}  // namespace

void CliTest::readOnlyCommandsChangeNoByte_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("exitCode");
  // Five commands against three kinds of file give 15 rows.
  for (const char* command : {"check", "report", "export", "stats", "log"}) {
    // Another program's SQLite file and an empty file are both refused with exit code 1.
    QTest::addRow("%s, another program's database", command)
        << QString::fromLatin1(command) << "foreign" << 1;
    QTest::addRow("%s, empty file", command) << QString::fromLatin1(command) << "empty" << 1;
    // A report or an export is recorded in the log: a register nobody may write to refuses
    // it, and no file is written.
    const bool logged = qstrcmp(command, "report") == 0 || qstrcmp(command, "export") == 0;
    // Only report and export expect 1 on the read-only register; the other three only read and
    // exit with 0.
    QTest::addRow("%s, register in a read-only folder", command)
        << QString::fromLatin1(command) << "readonly" << (logged ? 1 : 0);
  }
}

void CliTest::readOnlyCommandsChangeNoByte() {
  QFETCH(QString, command);
  QFETCH(QString, kind);
  QFETCH(int, exitCode);
  QTemporaryDir dir;
  QString folder = dir.path();
  QString path = dir.filePath(QStringLiteral("data.db"));
  // Set only for the readonly kind; its destructor restores the folder's permissions when the test
  // ends.
  std::unique_ptr<ReadOnlyFolder> readOnly;
  // The sqlite3 program makes a valid SQLite file holding a table of its own and one row.
  if (kind == QLatin1String("foreign")) {
    QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"),
                               {path, QStringLiteral("create table notes(body text); insert into "
                                                     "notes values('keep me');")}),
             0);
  } else if (kind == QLatin1String("empty")) {
    // Opening for writing creates a file of zero bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
  } else {
    // The register is made in the writable temporary folder first, then copied into shelf and
    // locked there.
    const QString made = dir.filePath(QStringLiteral("made.db"));
    QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), made}).exitCode, 0);
    folder = dir.filePath(QStringLiteral("shelf"));
    QVERIFY(QDir().mkpath(folder));
    readOnly = std::make_unique<ReadOnlyFolder>(folder);
    // Skipped rather than failed where neither a small disk nor permissions can lock the folder.
    if (!readOnly->hold(made)) QSKIP("cannot make a read-only folder here");
    path = QDir(folder).filePath(QStringLiteral("made.db"));
  }
  // Names and bytes of every file are taken before the command and compared with those after it.
  const auto before = snapshot(folder);

  // Outputs go to a separate folder, so writing them cannot change the compared one, and its
  // emptiness shows a refused command left no file.
  QTemporaryDir out;
  QStringList args = {command, QStringLiteral("--database"), path};
  if (command == QLatin1String("report"))
    args << QStringLiteral("--pdf") << out.filePath(QStringLiteral("report.pdf"));
  if (command == QLatin1String("export")) args << out.filePath(QStringLiteral("persons.csv"));
  const CliResult result = runCli(args);
  QCOMPARE(result.exitCode, exitCode);
  if (exitCode != 0) QVERIFY(result.err.startsWith(QLatin1String("error: ")));
  if (exitCode != 0) QVERIFY(QDir(out.path()).isEmpty());
  // Equal maps mean no file in the folder was changed, added or removed.
  QCOMPARE(snapshot(folder), before);
}

void CliTest::logPrintsNewestFirstBySinceAndUser_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QStringList>("keys");
  // Each key is the 记录 field of a printed line, with n for the import's own line; lines come
  // newest first.
  QTest::newRow("all") << QStringList{} << QStringList{"n", "3", "2", "1"};
  // 2007-3-1 without leading zeros is accepted; the line at 00:00:00 that day is included, the one
  // at 23:59:59 the day before is not.
  QTest::newRow("since") << QStringList{"--since", "2007-3-1"} << QStringList{"n", "3", "2"};
  // ALICE matches both alice and Alice.
  QTest::newRow("user, any case") << QStringList{"--user", "ALICE"} << QStringList{"3", "1"};
  // From the 2nd on only Alice's line at 08:00 remains: key 3.
  QTest::newRow("both") << QStringList{"--since", "2007-03-02", "--user", "alice"}
                        << QStringList{"3"};
  QTest::newRow("kind") << QStringList{"--kind", "删除人员"} << QStringList{"2"};
  // The line written by the import run below is found by its kind like any other.
  QTest::newRow("kind of the command's own line")
      << QStringList{"--kind", "导入工作簿"} << QStringList{"n"};
  QTest::newRow("kind and user") << QStringList{"--kind", "添加人员", "--user", "ALICE"}
                                 << QStringList{"1"};
  // A known kind that no line has gives no output, yet the test still expects exit code 0.
  QTest::newRow("kind no line has") << QStringList{"--kind", "备份"} << QStringList{};
}

// The command's own changes are logged under the system user who ran it.
void CliTest::logPrintsNewestFirstBySinceAndUser() {
  QFETCH(QStringList, options);
  QFETCH(QStringList, keys);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), path}).exitCode, 0);
  {
    // Three lines go straight into t_log, on both sides of the --since boundary and with two
    // spellings of alice.
    QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), QStringLiteral("probe"));
    QSqlQuery insert(db);
    QVERIFY(
        insert.exec(QStringLiteral("INSERT INTO t_log(时间, 账号, 操作, 记录, 内容) VALUES"
                                   "('2007-02-28 23:59:59', 'alice', '添加人员', '1', 'a'),"
                                   "('2007-03-01 00:00:00', 'bob', '删除人员', '2', 'b'),"
                                   "('2007-03-02 08:00:00', 'Alice', '办理优惠证', '3', 'c')")));
    db = QSqlDatabase();
    Database::close(QStringLiteral("probe"));
  }
  QTemporaryDir folder;
  // The import run adds one more line to t_log, the newest, shown first.
  QFile workbook(TestPaths::sourceDir() + QStringLiteral("/tests/fixtures/persons-writeexcel.xls"));
  QCOMPARE(
      runCli({QStringLiteral("import"), QStringLiteral("--database"), path, workbook.fileName()})
          .exitCode,
      0);
  const CliResult result =
      runCli(QStringList{QStringLiteral("log"), QStringLiteral("--database"), path} + options);
  QCOMPARE(result.exitCode, 0);
  QStringList shown;
  // Each printed line has five tab-separated fields: field 1 the account, field 2 the kind and
  // field 3 the record.
  for (const QString& line : result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 5);
    if (fields.at(2) == QStringLiteral("导入工作簿")) {
      // Marked as the command line's, so no one takes it for a desk's account of that name.
      const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
      QCOMPARE(fields.at(1),
               user.isEmpty() ? QStringLiteral("命令行") : QStringLiteral("命令行:") + user);
      QCOMPARE(fields.at(3), QStringLiteral("persons-writeexcel.xls"));
      shown << QStringLiteral("n");
    } else {
      shown << fields.at(3);
    }
  }
  // Comparing lists checks both which lines were printed and their order.
  QCOMPARE(shown, keys);
}

void CliTest::logRefusesAnUnknownKind() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.db"));
  QCOMPARE(runCli({QStringLiteral("init"), QStringLiteral("--database"), path}).exitCode, 0);
  const CliResult result = runCli({QStringLiteral("log"), QStringLiteral("--database"), path,
                                   QStringLiteral("--kind"), QStringLiteral("删掉")});
  // An unknown kind is a usage error, exit code 2, like an unknown command.
  QCOMPARE(result.exitCode, 2);
  // The message names the kind as given and goes on to list the known ones after kinds:.
  QVERIFY2(result.err.startsWith(QStringLiteral("error: no such kind of line: 删掉\nkinds: ")),
           qPrintable(result.err));
  // 备份 stands between spaces in that list, so a kind no line has is still a known kind.
  QVERIFY(result.err.contains(QStringLiteral(" 备份 ")));
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
