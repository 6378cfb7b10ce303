/*
 * Checks that each file the program writes with personal data ends up with mode 0600, and the
 * backups folder with 0700, under a umask of 022. The umask is set once in initTestCase, and the
 * processes the test starts inherit it. Each data row names one way of writing such a file. The
 * slot builds a register in that row's own subfolder of dir_, writes through the CLI or the
 * library classes, collects the paths and wanted modes in a map, and compares them with stat at
 * the end. The open-register row compares inside its own branch instead, because its -wal and -shm
 * files exist only while its connection is open.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "backup/DailyBackups.h"
#include "backup/PostgresDump.h"
#include "cli/CliRunner.h"
#include "data/Database.h"
#include "data/SqlQuery.h"
#include "exporting/PersonExport.h"
#include "reports/RegistrationReport.h"
#include "shell/Fonts.h"

namespace {

// The permission bits of a file or folder; -1 when there is none.
int modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  // Masks off the file-type bits and keeps the permission, setuid, setgid and sticky bits, so a
  // plain owner-only file yields 0600.
  return int(info.st_mode & 07777);
}

QString octal(int mode) {
  // Base 8, so failure messages read like 600 or 644.
  return QString::number(mode, 8);
}

// A register with a person, made by the program and closed again.
QString makeRegister(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("register.db"));
  const CliResult made = runCli({QStringLiteral("init"), QStringLiteral("--database"), path});
  if (made.exitCode != 0) qWarning("%s", qPrintable(made.err));
  // Missing::Refuse opens the file that init just made rather than creating a new one.
  QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), QStringLiteral("fill"),
                                   Database::Missing::Refuse);
  // One person with an identity number gives the exports and reports a row to write.
  Sql::exec(db, QStringLiteral("insert into t_person(人员姓名, 证件号码) values('张三', "
                               "'110101196612011234')"));
  // The local handle is dropped first so that no copy of the connection is still held when the
  // named connection is closed.
  db = QSqlDatabase();
  Database::close(QStringLiteral("fill"));
  return path;
}

}  // namespace

// Every file the program writes that holds personal data is its owner's only (0600, folders
// 0700), whatever the umask lets other programs' files be: here the common 022, under which a
// file is made readable by everyone.
class FileModesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void filesHoldingPersonsAreTheOwnersOnly_data();
  void filesHoldingPersonsAreTheOwnersOnly();

 private:
  // One temporary folder serves the whole run; each row works in a subfolder named after its kind.
  QTemporaryDir dir_;
};

void FileModesTest::initTestCase() {
  ::umask(022);  // the programs started here inherit it
  // Installed once, before any row runs.
  Fonts::install();
  QVERIFY(dir_.isValid());
}

void FileModesTest::filesHoldingPersonsAreTheOwnersOnly_data() {
  QTest::addColumn<QString>("kind");
  // The final else branch below handles the last kind, the report command.
  for (const char* kind :
       {"register opened by the program", "register made by init", "daily backup", "backup command",
        "PostgreSQL backup", "export xlsx", "export csv", "export over a file others could read",
        "report PDF", "report command"})
    QTest::newRow(kind) << QString::fromLatin1(kind);
}

void FileModesTest::filesHoldingPersonsAreTheOwnersOnly() {
  QFETCH(QString, kind);
  // Spaces become dashes, so the "daily backup" row works in daily-backup.
  const QString folder = dir_.filePath(kind).replace(QLatin1Char(' '), QLatin1Char('-'));
  QVERIFY(QDir().mkpath(folder));
  // The files the way writes, each with the mode it must have.
  QMap<QString, int> expected;
  if (kind == QLatin1String("register opened by the program")) {
    const QString path = QDir(folder).filePath(QStringLiteral("new.db"));
    QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), QStringLiteral("modes"),
                                     Database::Missing::Create);
    Sql::exec(db, QStringLiteral("insert into t_person(人员姓名) values('张三')"));
    // The write-ahead log and its index exist while the connection is open.
    for (const QString& file :
         QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
      expected.insert(file, 0600);
    // Modes are read while the connection is open, and the connection is closed before QCOMPARE,
    // so a failed comparison still leaves nothing open.
    QMap<QString, int> found;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      found.insert(it.key(), modeOf(it.key()));
    db = QSqlDatabase();
    Database::close(QStringLiteral("modes"));
    QCOMPARE(found, expected);
    return;
  }
  if (kind == QLatin1String("register made by init")) {
    const QString path = makeRegister(folder);
    expected.insert(path, 0600);
  } else if (kind == QLatin1String("daily backup")) {
    const QString path = makeRegister(folder);
    const QString copy = DailyBackups(path).make(QDate(2026, 12, 8));
    expected.insert(QDir(folder).filePath(QStringLiteral("backups")), 0700);
    expected.insert(copy, 0600);
  } else if (kind == QLatin1String("backup command")) {
    const QString path = makeRegister(folder);
    const QString copy = QDir(folder).filePath(QStringLiteral("copy.db"));
    QCOMPARE(runCli({QStringLiteral("--database"), path, QStringLiteral("backup"), copy}).exitCode,
             0);
    expected.insert(copy, 0600);
  } else if (kind == QLatin1String("PostgreSQL backup")) {
    // pg_dump opens the file it is given as fopen does, keeping the mode of the file it finds:
    // a stand-in writes it so.
    const QString bin = QDir(folder).filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile script(QDir(bin).filePath(QStringLiteral("pg_dump")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = --file ] && echo dump > \"$2\"; "
        "shift; done\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // PATH is replaced so that PostgresDump finds the script; it is restored on the failing path
    // as well as the passing one, because QFAIL returns from the slot.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    const QString dump = QDir(folder).filePath(QStringLiteral("register.dump"));
    try {
      PostgresDump::toFile(
          *DatabaseLocation::parse(QStringLiteral("postgresql://clerk@127.0.0.1:5432/velmora")),
          dump);
    } catch (const std::exception& error) {
      qputenv("PATH", path);
      QFAIL(error.what());
    }
    qputenv("PATH", path);
    expected.insert(dump, 0600);
  } else if (kind.startsWith(QLatin1String("export"))) {
    const QString path = makeRegister(folder);
    QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), QStringLiteral("modes"));
    const QString out =
        QDir(folder).filePath(kind.endsWith(QLatin1String("xlsx")) ? QStringLiteral("persons.xlsx")
                                                                   : QStringLiteral("persons.csv"));
    if (kind == QLatin1String("export over a file others could read")) {
      QFile earlier(out);
      QVERIFY(earlier.open(QIODevice::WriteOnly));
      earlier.write("earlier");
      earlier.close();
      // Under umask 022 the earlier file is 0644, so the export has to narrow the mode of a file
      // it finds, not only of one it creates.
      QCOMPARE(octal(modeOf(out)), octal(0644));
    }
    // The export reports one person written.
    QCOMPARE(PersonExport::write(db, out), std::optional<qint64>(1));
    db = QSqlDatabase();
    Database::close(QStringLiteral("modes"));
    expected.insert(out, 0600);
  } else if (kind == QLatin1String("report PDF")) {
    const QString path = makeRegister(folder);
    QSqlDatabase db = Database::open(*DatabaseLocation::parse(path), QStringLiteral("modes"));
    const QString pdf = QDir(folder).filePath(QStringLiteral("report.pdf"));
    {
      RegistrationReport report(db);
      report.reload();
      QCOMPARE(report.writePdf(pdf), 1);
    }
    db = QSqlDatabase();
    Database::close(QStringLiteral("modes"));
    expected.insert(pdf, 0600);
  } else {
    const QString path = makeRegister(folder);
    const QString pdf = QDir(folder).filePath(QStringLiteral("report.pdf"));
    const CliResult result = runCli({QStringLiteral("--database"), path, QStringLiteral("report"),
                                     QStringLiteral("--pdf"), pdf});
    // The report command must finish with nothing on stderr.
    QCOMPARE(result.err, QString());
    expected.insert(pdf, 0600);
  }
  // The failure message gives the path and its actual mode in octal; a missing file shows as -1.
  for (auto it = expected.cbegin(); it != expected.cend(); ++it)
    QVERIFY2(modeOf(it.key()) == it.value(),
             qPrintable(QStringLiteral("%1 is %2").arg(it.key(), octal(modeOf(it.key())))));
}

QTEST_MAIN(FileModesTest)
#include "tst_filemodes.moc"
