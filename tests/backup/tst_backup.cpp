/*
 * Tests velmora-cli backup and restore and the DailyBackups class on real SQLite files, each slot
 * working in its own temporary folder. Most slots first build a register with makeRegister
 * (velmora-cli init plus the sqlite3 shell), then run the CLI through runCli or QProcess and check
 * exit codes, stderr text, leftover files and row counts. The helpers in the anonymous namespace
 * are shared across the slots. The cases are: a backup taken while another process keeps writing,
 * restore with and without --force, daily rotation, a full disk, a missing pg_dump, refusing to
 * overwrite the database, cleanup of stale .partial copies, and keeping the connection details off
 * pg_dump's command line.
 */
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>
#include <stdexcept>

#include "backup/DailyBackups.h"
#include "cli/CliRunner.h"
#include "data/Database.h"
#include "support/Patience.h"
#include "support/SmallDisk.h"

namespace {

QString arg(const char* text) {
  return QString::fromUtf8(text);
}

// A register made by velmora-cli init, with `persons` persons of long remarks added by the
// sqlite3 shell (another program on the same file).
void makeRegister(const QString& path, int persons) {
  // init must succeed before anything is added; with persons == 0 the register is left as init
  // made it.
  QCOMPARE(runCli({arg("init"), arg("--database"), path}).exitCode, 0);
  if (persons == 0) return;
  // The recursive CTE counts i from 1 to persons in one statement, and each person gets 300 random
  // bytes as hex, so every remark is 600 characters long.
  QCOMPARE(QProcess::execute(
               arg("sqlite3"),
               {path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                     "n WHERE i < %1) INSERT INTO t_person(人员姓名, 备注) SELECT "
                                     "'张' || i, hex(randomblob(300)) FROM n;")
                          .arg(persons)}),
           0);
}

// The id of a process that has ended: no process of it runs any more.
qint64 endedProcess() {
  QProcess process;
  process.start(arg("true"));
  process.waitForFinished();
  // processId() reads 0 once the process has finished, and 999999 is used in that case as a number
  // taken to name no running process.
  return process.processId() ? process.processId() : 999999;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

qint64 personsIn(const QString& path) {
  QProcess sqlite;
  sqlite.start(arg("sqlite3"), {path, arg("SELECT count(*) FROM t_person;")});
  // If sqlite3 fails or prints nothing, toLongLong yields 0, so an unreadable register counts as
  // holding no persons.
  sqlite.waitForFinished(Patience::kHangMilliseconds);
  return sqlite.readAllStandardOutput().trimmed().toLongLong();
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  // An absent or unreadable file gives an empty array, so a before/after comparison also covers a
  // target that never existed.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class BackupTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aBackupWhileAnotherProgramWritesIsWholeAndPassesCheck();
  void restorePutsTheBackupInPlace_data();
  void restorePutsTheBackupInPlace();
  void dailyBackupsKeepTheLastFourteenDays();
  void aFullDiskLeavesNoPartialBackup_data();
  void aFullDiskLeavesNoPartialBackup();
  void withoutPgDumpAPostgresBackupSaysSo();
  void aBackupOntoTheDatabaseItselfIsRefused_data();
  void aBackupOntoTheDatabaseItselfIsRefused();
  void copiesLeftByStoppedBackupsAreRemoved_data();
  void copiesLeftByStoppedBackupsAreRemoved();
  void pgDumpIsNotToldWhereToConnectOnItsCommandLine();
};

// The sqlite3 shell commits one person at a time for as long as the backup runs; the copy is
// the register at one moment between two commits.
void BackupTest::aBackupWhileAnotherProgramWritesIsWholeAndPassesCheck() {
  QTemporaryDir dir;
  const QString path = dir.filePath(arg("register.db"));
  makeRegister(path, 3000);
  // busy_timeout lets each insert wait up to 10 s for the lock instead of failing, and the 20000
  // separate statements each commit on their own, which keeps the writer busy for the length of
  // the backup.
  QString script = arg("PRAGMA busy_timeout=10000;\n");
  for (int i = 0; i < 20000; ++i)
    script += QStringLiteral(
                  "INSERT INTO t_person(人员姓名, 备注) VALUES('李%1', "
                  "hex(randomblob(200)));\n")
                  .arg(i);
  QProcess writer;
  writer.start(arg("sqlite3"), {path});
  QVERIFY(writer.waitForStarted(Patience::kHangMilliseconds));
  writer.write(script.toUtf8());
  // Closing stdin ends the script after the last insert, so the shell would exit on its own.
  writer.closeWriteChannel();
  // Waits until at least one of the writer's inserts has committed, so the backup starts while
  // writes are under way.
  QTRY_VERIFY_WITH_TIMEOUT(personsIn(path) > 3000, Patience::kHangMilliseconds);

  const QString copy = dir.filePath(arg("copy.db"));
  const CliResult backup = runCli({arg("--database"), path, arg("backup"), copy});
  // The state is read before kill(); if the writer had already exited, the copy was not made under
  // concurrent writes and the check below fails.
  const bool writerStillWriting = writer.state() == QProcess::Running;
  writer.kill();
  writer.waitForFinished(Patience::kHangMilliseconds);
  QCOMPARE(backup.exitCode, 0);
  QVERIFY2(writerStillWriting, "the other program had finished before the backup did");
  QVERIFY(backup.out.startsWith(arg("backed up ")));

  const CliResult check = runCli({arg("--database"), copy, arg("check")});
  QCOMPARE(check.exitCode, 0);
  // No -wal beside the copy means every committed page is in the copy file itself.
  QVERIFY(!QFileInfo::exists(copy + arg("-wal")));
  const qint64 copied = personsIn(copy);
  QVERIFY(copied > 3000);
  // The copy is a moment no later than now: more than the 3000 persons made at the start, and at
  // most what the register holds once the writer has stopped.
  QVERIFY(copied <= personsIn(path));
  // A whole commit or none: every person copied has the remarks written with it.
  QProcess sqlite;
  // Rows from makeRegister carry 600 hex characters and the writer's rows 400 (200 bytes as hex),
  // so a remark that is null or shorter than 400 would mean a row copied without its whole commit.
  sqlite.start(arg("sqlite3"), {copy, QStringLiteral("SELECT count(*) FROM t_person WHERE 备注 IS "
                                                     "NULL OR length(备注) < 400;")});
  sqlite.waitForFinished(Patience::kHangMilliseconds);
  QCOMPARE(sqlite.readAllStandardOutput().trimmed(), QByteArray("0"));
  // Hidden is needed because the temporary copies are dot-files.
  const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : left) QVERIFY2(!name.endsWith(arg(".partial")), qPrintable(name));
}

void BackupTest::restorePutsTheBackupInPlace_data() {
  QTest::addColumn<int>("targetPersons");  // -1: no file yet
  QTest::addColumn<bool>("force");
  QTest::addColumn<bool>("replaced");
  // A missing or empty target is replaced without --force; a target holding 5 persons is replaced
  // only with --force.
  QTest::newRow("to a new file") << -1 << false << true;
  QTest::newRow("over an empty register") << 0 << false << true;
  QTest::newRow("over a register with persons") << 5 << false << false;
  QTest::newRow("over a register with persons, forced") << 5 << true << true;
}

void BackupTest::restorePutsTheBackupInPlace() {
  QFETCH(int, targetPersons);
  QFETCH(bool, force);
  QFETCH(bool, replaced);
  QTemporaryDir dir;
  const QString original = dir.filePath(arg("original.db"));
  makeRegister(original, 40);
  const QString backup = dir.filePath(arg("backup.db"));
  QCOMPARE(runCli({arg("--database"), original, arg("backup"), backup}).exitCode, 0);

  const QString target = dir.filePath(arg("target.db"));
  if (targetPersons >= 0) makeRegister(target, targetPersons);
  // Taken before the restore so that a refusal can be shown to leave the target unchanged byte for
  // byte.
  const QByteArray before = bytesOf(target);
  QStringList args = {arg("--database"), target, arg("restore"), backup};
  if (force) args << arg("--force");
  const CliResult restore = runCli(args);
  if (!replaced) {
    QCOMPARE(restore.exitCode, 1);
    // A refusal must name --force so the user learns how to override it.
    QVERIFY2(restore.err.contains(arg("--force")), qPrintable(restore.err));
    QCOMPARE(bytesOf(target), before);
    return;
  }
  QVERIFY2(restore.exitCode == 0, qPrintable(restore.err));
  // 40 is the original's count, neither the target's 0 nor its 5.
  QCOMPARE(personsIn(target), 40);
  QCOMPARE(runCli({arg("--database"), target, arg("check")}).exitCode, 0);
}

void BackupTest::dailyBackupsKeepTheLastFourteenDays() {
  QTemporaryDir dir;
  const QString path = dir.filePath(arg("Velmora.db"));
  makeRegister(path, 3);
  // Copies go into a backups folder beside the register and are named after the register's base
  // name and the ISO date, as the comparison below spells out.
  const DailyBackups backups(path);
  const QDate first(2026, 1, 25);
  QVERIFY(backups.isDue(first));
  // Twenty copies on consecutive days; each make call returns the path it wrote.
  for (int day = 0; day < 20; ++day) {
    const QString made = backups.make(first.addDays(day));
    QCOMPARE(made, QDir(dir.filePath(arg("backups")))
                       .filePath(arg("Velmora-") + first.addDays(day).toString(Qt::ISODate) +
                                 arg(".db")));
  }
  // Of days 0 to 19 only the newest kKept remain, oldest first: the assertions expect day 6 first
  // and day 19 last, so days 0 to 5 were removed.
  const QStringList kept = backups.backups();
  QCOMPARE(kept.size(), DailyBackups::kKept);
  QVERIFY(kept.first().endsWith(arg("Velmora-2026-01-31.db")));
  QVERIFY(kept.last().endsWith(arg("Velmora-2026-02-13.db")));
  // isDue is false for a day that already has a copy and true for the day after.
  QVERIFY(!backups.isDue(QDate(2026, 2, 13)));
  QVERIFY(backups.isDue(QDate(2026, 2, 14)));
  // The newest copy holds the register's 3 persons.
  QCOMPARE(personsIn(kept.last()), 3);
  // Each copy is logged in the register, under the program's own account before anyone signed
  // in; a copy holds the lines of those before it.
  {
    // A separate connection name is used, and it is closed only after this block has released the
    // query and the handle.
    const QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), arg("logged"));
    QSqlQuery lines(db);
    QVERIFY(lines.exec(arg("SELECT 账号, 操作, 记录 FROM t_log ORDER BY 编号")));
    for (int day = 0; day < 20; ++day) {
      QVERIFY(lines.next());
      QCOMPARE(lines.value(0).toString(), arg("系统"));
      QCOMPARE(lines.value(1).toString(), arg("备份"));
      QVERIFY(lines.value(2).toString().endsWith(first.addDays(day).toString(Qt::ISODate) +
                                                 arg(".db")));
    }
    // Exactly one line per make call, with no others.
    QVERIFY(!lines.next());
  }
  Database::close(arg("logged"));
}

void BackupTest::aFullDiskLeavesNoPartialBackup_data() {
  QTest::addColumn<bool>("daily");
  QTest::newRow("velmora-cli backup") << false;
  QTest::newRow("daily backup") << true;
}

void BackupTest::aFullDiskLeavesNoPartialBackup() {
  QFETCH(bool, daily);
  QTemporaryDir dir;
  const QString path = dir.filePath(arg("Velmora.db"));
  // 2000 persons with 600-character remarks come to about 1.2 MB, far more than the 256k disk
  // mounted on the backups folder can hold.
  makeRegister(path, 2000);
  const QString folder = dir.filePath(arg("backups"));
  QVERIFY(QDir().mkpath(folder));
  SmallDisk disk(folder, arg("256k"));
  // Mounting needs root; without it the test is skipped rather than failed.
  if (!disk.mounted()) QSKIP("a small disk needs root");
  const QByteArray before = bytesOf(path);

  QString failure;
  if (daily) {
    // DailyBackups reports the failure by throwing std::runtime_error, and the CLI reports it as
    // exit code 1 plus stderr; both must carry the same disk-full text.
    try {
      DailyBackups(path).make(QDate(2026, 3, 1));
    } catch (const std::runtime_error& error) {
      failure = QString::fromStdString(error.what());
    }
  } else {
    const CliResult result =
        runCli({arg("--database"), path, arg("backup"), QDir(folder).filePath(arg("copy.db"))});
    QCOMPARE(result.exitCode, 1);
    failure = result.err;
  }
  QVERIFY2(failure.contains(arg("磁盘空间不足")), qPrintable(failure));
  // Neither the copy nor a hidden partial file may be left on the full disk.
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
  QCOMPARE(bytesOf(path), before);
}

void BackupTest::withoutPgDumpAPostgresBackupSaysSo() {
  QTemporaryDir dir;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // PATH holds only the empty temporary folder, so no pg_dump can be found.
  environment.insert(arg("PATH"), dir.path());
  process.setProcessEnvironment(environment);
  // The CLI binary is looked for one folder above the test binary's own.
  process.start(QCoreApplication::applicationDirPath() + arg("/../velmora-cli"),
                {arg("--database"), arg("postgresql://clerk@localhost/velmora"), arg("backup"),
                 dir.filePath(arg("register.dump"))});
  QVERIFY(process.waitForFinished(Patience::kHangMilliseconds));
  QCOMPARE(process.exitCode(), 1);
  QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(arg("未找到 pg_dump")));
  // No dump file, not even an empty one, may remain.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void BackupTest::aBackupOntoTheDatabaseItselfIsRefused_data() {
  QTest::addColumn<QString>("suffix");
  // Both the database file and its -wal name count as the database itself.
  QTest::newRow("the database") << QString();
  QTest::newRow("its log") << arg("-wal");
}

void BackupTest::aBackupOntoTheDatabaseItselfIsRefused() {
  QFETCH(QString, suffix);
  QTemporaryDir dir;
  const QString path = dir.filePath(arg("register.db"));
  makeRegister(path, 10);
  const QByteArray before = bytesOf(path);
  const CliResult result = runCli({arg("--database"), path, arg("backup"), path + suffix});
  QCOMPARE(result.exitCode, 1);
  QVERIFY2(result.err.contains(arg("数据库本身")), qPrintable(result.err));
  // The bytes and the row count both show that the register kept its 10 persons.
  QCOMPARE(bytesOf(path), before);
  QCOMPARE(personsIn(path), 10);
}

void BackupTest::copiesLeftByStoppedBackupsAreRemoved_data() {
  QTest::addColumn<bool>("daily");
  QTest::newRow("velmora-cli backup") << false;
  QTest::newRow("daily backup") << true;
}

// A backup killed midway leaves its hidden copy; the next backup of the same place removes it,
// and the daily backups those of other days. A copy still being written by a running process
// stays.
void BackupTest::copiesLeftByStoppedBackupsAreRemoved() {
  QFETCH(bool, daily);
  QTemporaryDir dir;
  const QString path = dir.filePath(arg("Velmora.db"));
  makeRegister(path, 5);
  const QString folder = daily ? dir.filePath(arg("backups")) : dir.path();
  QVERIFY(QDir().mkpath(folder));
  // Daily copies are named by register and date inside the backups folder; the CLI writes exactly
  // where it is told.
  const QString copy = daily ? arg("Velmora-2026-03-02.db") : arg("copy.db");
  const qint64 ended = endedProcess();
  // Leftovers follow .<name>.<pid>.partial, plus a -journal beside one, with a pid that no process
  // holds; the daily case adds one for an earlier day's copy.
  QStringList abandoned = {QStringLiteral(".%1.%2.partial").arg(copy).arg(ended),
                           QStringLiteral(".%1.%2.partial-journal").arg(copy).arg(ended)};
  if (daily) abandoned << QStringLiteral(".Velmora-2026-02-27.db.%1.partial").arg(ended);
  // Process 1 runs as long as the machine does.
  const QString working = QStringLiteral(".%1.1.partial").arg(copy);
  // It matches the partial pattern and has a dead pid, but it belongs to no copy of this register,
  // so it must survive.
  const QString unrelated = QStringLiteral(".notes.txt.%1.partial").arg(ended);
  // Each file gets 4096 bytes so that none of them is empty.
  for (const QString& name : abandoned + QStringList{working, unrelated})
    writeFile(QDir(folder).filePath(name), QByteArray(4096, 'p'));

  if (daily) {
    DailyBackups(path).make(QDate(2026, 3, 2));
  } else {
    const CliResult result =
        runCli({arg("--database"), path, arg("backup"), QDir(folder).filePath(copy)});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
  }
  const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : abandoned) QVERIFY2(!left.contains(name), qPrintable(name));
  QVERIFY(left.contains(working));
  QVERIFY(left.contains(unrelated));
  // The new copy itself must also exist.
  QVERIFY(left.contains(copy));
}

// Other users see a process's command line (ps); where the backup connects, and a database
// name that libpq would read as a whole connection string, stay off it.
void BackupTest::pgDumpIsNotToldWhereToConnectOnItsCommandLine() {
  QTemporaryDir dir;
  const QString seen = dir.filePath(arg("seen.txt"));
  const QString script = dir.filePath(arg("pg_dump"));
  // The script writes each of its arguments on its own line to seen.txt, then one line with the
  // four PG variables, and creates an empty file after --file so the backup finds a dump.
  writeFile(script, QStringLiteral("#!/bin/sh\n"
                                   "printf '%s\\n' \"$@\" > '%1'\n"
                                   "echo \"PGDATABASE=$PGDATABASE PGHOST=$PGHOST PGPORT=$PGPORT "
                                   "PGUSER=$PGUSER\" >> '%1'\n"
                                   "while [ $# -gt 0 ]; do [ \"$1\" = --file ] && : > \"$2\"; "
                                   "shift; done\n")
                        .arg(seen)
                        .toUtf8());
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The script's folder comes first on PATH, ahead of any installed pg_dump.
  environment.insert(arg("PATH"), dir.path() + arg(":/usr/bin:/bin"));

  const auto backup = [&](const QString& url) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + arg("/../velmora-cli"),
                  {arg("--database"), url, arg("backup"), dir.filePath(arg("register.dump"))});
    process.waitForFinished(60000);
    // stdout and stderr are joined so that both can be searched for the password.
    return std::make_pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() +
                                                                process.readAllStandardError()));
  };
  const auto [code, said] = backup(arg("postgresql://clerk@127.0.0.1:55442/velmora"));
  QVERIFY2(code == 0, qPrintable(said));
  QFile file(seen);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QString passed = QString::fromUtf8(file.readAll());
  // The URL's host, port, user and database must reach pg_dump only through the environment.
  QVERIFY2(passed.contains(arg("PGDATABASE=velmora PGHOST=127.0.0.1 PGPORT=55442 PGUSER=clerk")),
           qPrintable(passed));
  for (const char* hidden : {"--dbname", "--host", "--username", "velmora\n", "clerk\n"})
    QVERIFY2(!passed.section(arg("PGDATABASE="), 0, 0).contains(arg(hidden)), qPrintable(passed));

  QFile::remove(seen);
  const auto [refused, why] =
      backup(arg("postgresql://clerk@127.0.0.1:55442/dbname%3Dvelmora%20password%3DSecret"));
  QCOMPARE(refused, 2);
  QVERIFY2(!why.contains(arg("Secret")), qPrintable(why));
  QVERIFY(!QFileInfo::exists(seen));
}

QTEST_GUILESS_MAIN(BackupTest)
#include "tst_backup.moc"
