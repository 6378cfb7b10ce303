#include <QProcess>
#include <QtTest>

#include "cli/CliRunner.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "desks/PausedImport.h"
#include "support/TestPaths.h"

namespace {

QString arg(const char* text) {
  return QString::fromUtf8(text);
}

QString sqlite(const QString& path, const QString& statements) {
  QProcess shell;
  shell.start(arg("sqlite3"), {path, statements});
  shell.waitForFinished(120000);
  return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

qint64 rowsOf(const QString& path, const QString& table) {
  return sqlite(path, QStringLiteral("SELECT count(*) FROM %1;").arg(table)).toLongLong();
}

// A register made by velmora-cli init with `persons` persons added by the sqlite3 shell.
void makeRegister(const QString& path, int persons) {
  QCOMPARE(runCli({arg("init"), arg("--database"), path}).exitCode, 0);
  if (persons > 0)
    sqlite(path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < %1) INSERT INTO t_person(人员姓名) SELECT '张' || i "
                                "FROM n;")
                     .arg(persons));
}

// A backup of a register of `persons` persons, made by velmora-cli backup.
QString makeBackup(const QTemporaryDir& dir, int persons) {
  const QString original = dir.filePath(arg("original.db"));
  makeRegister(original, persons);
  const QString backup = dir.filePath(arg("backup.db"));
  const CliResult made = runCli({arg("--database"), original, arg("backup"), backup});
  return made.exitCode == 0 ? backup : QString();
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process has every one of `paths` open.
bool holdsOpen(qint64 pid, const QStringList& paths) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  QStringList open;
  for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
    open << QFile::symLinkTarget(fds.filePath(fd));
  for (const QString& path : paths)
    if (!open.contains(QFileInfo(path).absoluteFilePath())) return false;
  return true;
}

}  // namespace

class RestoreTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aRestoreThatWaitsForAnImportKeepsTheImport();
  void onlyAnEmptyRegisterIsReplacedWithoutForce_data();
  void onlyAnEmptyRegisterIsReplacedWithoutForce();
  void aFileThatIsNoBackupOfThisVersionIsRefused_data();
  void aFileThatIsNoBackupOfThisVersionIsRefused();
  void aRestoreKeepsTheLogLinesWrittenAfterTheBackupAndLogsItself_data();
  void aRestoreKeepsTheLogLinesWrittenAfterTheBackupAndLogsItself();
};

// Another desk's import holds the register's write lock, half-way, while velmora-cli restore
// (without --force) waits for that lock; the import then commits. The restore must see the
// persons just committed and keep them, however the two meet.
void RestoreTest::aRestoreThatWaitsForAnImportKeepsTheImport() {
  QTemporaryDir dir;
  const QString backup = makeBackup(dir, 15);
  QVERIFY(!backup.isEmpty());
  constexpr int kTrials = 20;
  for (int trial = 0; trial < kTrials; ++trial) {
    const QString target = dir.filePath(QStringLiteral("target%1.db").arg(trial));
    makeRegister(target, 0);
    DatabaseLocation location;
    location.engine = DatabaseLocation::Engine::Sqlite;
    location.path = target;
    PausedImport import(location, 1, 600);

    QProcess restore;
    restore.start(TestPaths::buildDir() + arg("/velmora-cli"),
                  {arg("--database"), target, arg("restore"), backup});
    QVERIFY(restore.waitForStarted());
    // Waiting for the lock: the register is open in the restore (which copies the backup
    // first, then holds that copy and the register). The restore also opens the register for a
    // moment before that, to see whether it holds accounts: once seen open, it counts as seen,
    // however soon that first look closes it again.
    bool seenOpen = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        seenOpen = seenOpen || holdsOpen(restore.processId(), {target, target + arg("-wal")}) ||
                   restore.state() != QProcess::Running,
        120000);
    import.resume();
    QVERIFY2(import.error().isEmpty(), qPrintable(import.error()));
    QVERIFY(restore.waitForFinished(120000));

    const QString err = QString::fromUtf8(restore.readAllStandardError());
    QVERIFY2(restore.exitCode() == 1,
             qPrintable(QStringLiteral("trial %1: %2").arg(trial).arg(err)));
    QVERIFY2(err.contains(arg("--force")), qPrintable(err));
    QCOMPARE(rowsOf(target, arg("t_person")), 600);
    QVERIFY(rowsOf(target, arg("t_log")) > 0);
  }
}

void RestoreTest::onlyAnEmptyRegisterIsReplacedWithoutForce_data() {
  QTest::addColumn<QString>("held");  // statements run on the register before the restore
  QTest::addColumn<QString>("said");  // what the refusal names; empty: the restore goes ahead
  QTest::newRow("empty") << QString() << QString();
  // An account of an older database, kept as typed: its administrator signs the restore.
  QTest::newRow("an account")
      << arg("INSERT INTO t_user(用户名, 密码, 注册时间, 角色) VALUES('甲', 'pass-of-甲', "
             "'2026-1-2', '管理员');")
      << arg("1个用户账号");
  QTest::newRow("a title") << arg("INSERT INTO t_level(职称名称) VALUES('高级');")
                           << arg("1个职称");
  QTest::newRow("a certificate type")
      << arg("INSERT INTO t_type(类型名称) VALUES('再就业优惠证');") << arg("1个优惠证类型");
  QTest::newRow("a certificate") << arg("INSERT INTO t_favour(人员编号, 类型编号) VALUES('1', 1);")
                                 << arg("1条优惠证记录");
  QTest::newRow("log lines")
      << arg("INSERT INTO t_log(时间, 账号, 操作) VALUES('2026-12-01 10:00:00', '甲', '添加用户');"
             "INSERT INTO t_log(时间, 账号, 操作) VALUES('2026-12-01 10:01:00', '甲', '删除人员');")
      << arg("2条日志");
  QTest::newRow("a person") << arg("INSERT INTO t_person(人员姓名) VALUES('李');")
                            << arg("已有1名人员");
  QTest::newRow("another program's file")
      << arg("CREATE TABLE other(a); INSERT INTO other VALUES(1);") << arg("其他程序的数据表");
}

void RestoreTest::onlyAnEmptyRegisterIsReplacedWithoutForce() {
  QFETCH(QString, held);
  QFETCH(QString, said);
  QTemporaryDir dir;
  const QString backup = makeBackup(dir, 15);
  QVERIFY(!backup.isEmpty());
  const QString target = dir.filePath(arg("target.db"));
  // A file of another program's is none of ours to begin with.
  if (!said.contains(arg("其他程序"))) makeRegister(target, 0);
  if (!held.isEmpty()) sqlite(target, held);
  const QByteArray before = bytesOf(target);

  const bool account = held.contains(arg("t_user"));
  const QStringList admin = account ? QStringList{arg("--user"), arg("甲")} : QStringList{};
  const QByteArray password = account ? QByteArray("pass-of-甲\n") : QByteArray();
  const CliResult restore =
      runCli(QStringList{arg("--database"), target, arg("restore"), backup} + admin, password);
  if (said.isEmpty()) {
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.err));
    QCOMPARE(rowsOf(target, arg("t_person")), 15);
    return;
  }
  QCOMPARE(restore.exitCode, 1);
  QVERIFY2(restore.err.contains(said) && restore.err.contains(arg("--force")),
           qPrintable(restore.err));
  // Signing in may note the password's hash; the register itself is as it was.
  if (account)
    QCOMPARE(rowsOf(target, arg("t_person")), 0);
  else
    QCOMPARE(bytesOf(target), before);

  const CliResult forced =
      runCli(QStringList{arg("--database"), target, arg("restore"), backup, arg("--force")} + admin,
             password);
  QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
  QCOMPARE(rowsOf(target, arg("t_person")), 15);
}

void RestoreTest::aFileThatIsNoBackupOfThisVersionIsRefused_data() {
  QTest::addColumn<QString>("made");  // statements that make the file from a backup; empty: none
  QTest::addColumn<QByteArray>("bytes");  // or the file's bytes
  QTest::addColumn<QString>("said");
  QTest::newRow("another program's database")
      << arg("CREATE TABLE customers(id INTEGER, name TEXT); INSERT INTO customers VALUES(1, 'a');")
      << QByteArray() << arg("备份文件不可用");
  QTest::newRow("not a database") << QString() << QByteArray(8192, 'x') << arg("备份文件不可用");
  QTest::newRow("a later layout version")
      << arg("PRAGMA user_version = 99;") << QByteArray() << arg("备份的数据库版本为99，本程序为");
  QTest::newRow("a table this version lacks")
      << arg("CREATE TABLE t_role(name TEXT);") << QByteArray() << arg("数据表t_role");
  QTest::newRow("a column this version lacks")
      << arg("ALTER TABLE t_user ADD COLUMN 部门 TEXT;") << QByteArray() << arg("t_user的列部门");
}

void RestoreTest::aFileThatIsNoBackupOfThisVersionIsRefused() {
  QFETCH(QString, made);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, said);
  QTemporaryDir dir;
  QString backup = dir.filePath(arg("foreign.db"));
  if (made.startsWith(arg("CREATE TABLE customers"))) {
    sqlite(backup, made);
  } else if (!bytes.isEmpty()) {
    QFile file(backup);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  } else {
    backup = makeBackup(dir, 15);
    QVERIFY(!backup.isEmpty());
    sqlite(backup, made);
  }
  const QString target = dir.filePath(arg("target.db"));
  makeRegister(target, 3);
  const QByteArray before = bytesOf(target);

  const CliResult restore =
      runCli({arg("--database"), target, arg("restore"), backup, arg("--force")});
  QCOMPARE(restore.exitCode, 1);
  QVERIFY2(restore.err.contains(said), qPrintable(restore.err));
  QCOMPARE(bytesOf(target), before);
}

namespace {

// Adds `count` lines to the register's log as the program writes them.
void logLines(const QString& path, int count, const QString& account) {
  const QString name = arg("logging");
  {
    const QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), name);
    Session::setAccount(account);
    for (int i = 0; i < count; ++i)
      AuditLog(db).record(i % 2 ? AuditLog::kPersonChanged : AuditLog::kPersonAdded,
                          QString::number(i + 1), QStringLiteral("人员姓名=张%1").arg(i));
  }
  Database::close(name);
}

// Every line as 编号|时间|账号|操作|记录|内容|散列, in order.
QStringList logOf(const QString& path) {
  QProcess shell;
  shell.start(arg("sqlite3"), {arg("-separator"), arg("|"), path,
                               arg("SELECT 编号, 时间, 账号, 操作, 记录, 内容, 散列 FROM t_log "
                                   "ORDER BY 编号;")});
  shell.waitForFinished(120000);
  return QString::fromUtf8(shell.readAllStandardOutput())
      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

void RestoreTest::aRestoreKeepsTheLogLinesWrittenAfterTheBackupAndLogsItself_data() {
  QTest::addColumn<int>("linesAfter");  // written to the register after the backup
  QTest::addColumn<bool>("newFile");    // restored where no register is
  QTest::newRow("fourteen lines after the backup") << 14 << false;
  QTest::newRow("none after the backup") << 0 << false;
  QTest::newRow("to a new file") << 0 << true;
}

// The backup holds the log's first lines; the register went on and logged more. The restore
// puts the backup's persons back, keeps every later line as it was, and adds its own.
void RestoreTest::aRestoreKeepsTheLogLinesWrittenAfterTheBackupAndLogsItself() {
  QFETCH(int, linesAfter);
  QFETCH(bool, newFile);
  QTemporaryDir dir;
  const QString path = dir.filePath(arg("register.db"));
  makeRegister(path, 5);
  logLines(path, 3, arg("甲"));
  const QString backup = dir.filePath(arg("backup.db"));
  const CliResult backedUp = runCli({arg("--database"), path, arg("backup"), backup});
  QVERIFY2(backedUp.exitCode == 0, qPrintable(backedUp.err));
  QCOMPARE(backedUp.err, QString());
  // The backup's own line is in the register, not in the backup.
  const QStringList register_ = logOf(path);
  QCOMPARE(register_.size(), 4);
  QCOMPARE(logOf(backup), register_.mid(0, 3));
  const QStringList backupLine = register_.last().split(QLatin1Char('|'));
  QCOMPARE(backupLine.at(3), AuditLog::kBackedUp);
  QCOMPARE(backupLine.at(4), QFileInfo(backup).absoluteFilePath());
  const QString cliAccount = backupLine.at(2);
  QVERIFY(!cliAccount.isEmpty());

  sqlite(path, arg("INSERT INTO t_person(人员姓名) VALUES('后来的人');"));
  logLines(path, linesAfter, arg("乙"));
  const QStringList before = logOf(path);
  QString target = path;
  if (newFile) target = dir.filePath(arg("new.db"));
  const CliResult restored =
      runCli({arg("--database"), target, arg("restore"), backup, arg("--force")});
  QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
  QCOMPARE(rowsOf(target, arg("t_person")), 5);

  const QStringList after = logOf(target);
  const QStringList kept = newFile ? register_.mid(0, 3) : before;
  QCOMPARE(after.size(), kept.size() + 1);
  QCOMPARE(after.mid(0, kept.size()), kept);
  const QStringList line = after.last().split(QLatin1Char('|'));
  QCOMPARE(line.at(2), cliAccount);
  QCOMPARE(line.at(3), AuditLog::kRestored);
  QCOMPARE(line.at(4), QFileInfo(backup).absoluteFilePath());
  QCOMPARE(line.at(5), QStringLiteral("备份时间=%1; 带回其后的日志%2条")
                           .arg(AuditLog::timeText(QFileInfo(backup).lastModified()))
                           .arg(kept.size() - 3));
  const CliResult check = runCli({arg("--database"), target, arg("check")});
  QCOMPARE(check.exitCode, 0);
  QVERIFY2(check.out.startsWith(
               QStringLiteral("log: %1 lines, the chain is intact\n").arg(after.size())),
           qPrintable(check.out));
}

QTEST_GUILESS_MAIN(RestoreTest)
#include "tst_restore.moc"
