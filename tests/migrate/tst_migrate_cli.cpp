/*
 * Runs the command-line program through runCli against a SQLite file in a temporary directory,
 * checking its standard output, error text, exit status and what it leaves on disk. A first
 * migrate into a new file prints the reminders and a summary; a second one, run as an account that
 * migration created, is refused until --force is given. migrate --check prints the problems,
 * reminders and counts and never creates the database file. A file the program refuses leaves no
 * database file, with or without --check.
 */
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/CliRunner.h"
#include "import/Fixtures.h"
#include "support/TestPaths.h"

// velmora-cli migrate on SQLite files: what it says, its exit status, and what it leaves.
class MigrateCliTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void migratesIntoANewDatabase();
  void checkListsWhatWouldBeDoneAndWritesNothing_data();
  void checkListsWhatWouldBeDoneAndWritesNothing();
  void refusedFileLeavesNoDatabase_data();
  void refusedFileLeavesNoDatabase();
};

void MigrateCliTest::migratesIntoANewDatabase() {
  QTemporaryDir dir;
  // v.db does not exist yet; migrate creates it.
  const QString database = dir.filePath(QStringLiteral("v.db"));
  const CliResult result =
      runCli({QStringLiteral("migrate"), Fixtures::path(QStringLiteral("register-jet4.mdb")),
              QStringLiteral("--database"), database});
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(result.err, QString());
  QCOMPARE(
      result.out,
      QStringLiteral("t_user 第3行：用户名管理员与前面的用户重名，改名为管理员 (2)\n"
                     "表 t_favour 的列 编号 不导入\n"
                     "已导入 register-jet4.mdb：人员 5 行，职称 4 行，优惠证类型 2 行，优惠证 2 "
                     "行，用户 4 行\n"
                     "旧版数据库中按原样保存的密码已在导入时加密（Argon2id），没有以明文写入\n"));
  // The program's own check command must pass on the result; its output is shown if it does not.
  const CliResult check = runCli({QStringLiteral("check"), QStringLiteral("--database"), database});
  QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
  // A second run finds persons and refuses; --force replaces them. The register has accounts
  // now, the old program's, which come across as administrators: one signs for the migration.
  const QStringList admin = {QStringLiteral("--user"), QStringLiteral("管理员")};
  // The second argument to runCli, admin with a newline, is the password of the 管理员 account the
  // first run created from this fixture.
  const CliResult again = runCli(
      QStringList{QStringLiteral("migrate"), Fixtures::path(QStringLiteral("register-jet4.mdb")),
                  QStringLiteral("--database"), database} +
          admin,
      "admin\n");
  // A refusal exits with status 1 and writes the message, prefixed error:, to the error text.
  QCOMPARE(again.exitCode, 1);
  QCOMPARE(again.err,
           QStringLiteral("error: 数据库中已有 5 名人员；旧版数据库只导入空的数据库（--force "
                          "先删除它们）\n"));
  // With --force another fixture replaces the persons already stored and the run succeeds.
  QCOMPARE(runCli(QStringList{QStringLiteral("migrate"), QStringLiteral("--force"),
                              Fixtures::path(QStringLiteral("register-jet3-cp936.mdb")),
                              QStringLiteral("--database"), database} +
                      admin,
                  "admin\n")
               .exitCode,
           0);
}

void MigrateCliTest::checkListsWhatWouldBeDoneAndWritesNothing_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");
  // A fixture with problems exits 1 under --check; one without problems exits 0.
  QTest::newRow("problems")
      << "problems-jet4.mdb" << 1
      << "t_person 第3行（编号3）：登记时间不是1至9999年之间的日期\n"
         "t_person 第6行（编号2）：编号重复，与前面一行相同\n"
         "提醒：t_person 第1行（编号1）：证件号码130102196103150010校验位不对\n"
         "提醒：t_favour 第3行：证件号码130102196103150015的这种优惠证前面已有记录，只保留一条\n"
         "t_user 第3行：用户名管理员与前面的用户重名，改名为管理员 (2)\n"
         "表 t_favour 的列 编号 不导入\n"
         "problems-jet4.mdb：可导入人员 6 行，职称 4 行，优惠证类型 2 行，优惠证 2 行，用户 4 "
         "行；2 处问题\n";
  QTest::newRow("none")
      << "register-upper-jet4.mdb" << 0
      << "t_user 第3行：用户名管理员与前面的用户重名，改名为管理员 (2)\n"
         "register-upper-jet4.mdb：可导入人员 5 行，职称 4 行，优惠证类型 2 行，优惠证 2 "
         "行，用户 4 行；0 处问题\n";
}

void MigrateCliTest::checkListsWhatWouldBeDoneAndWritesNothing() {
  QFETCH(QString, fixture);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  const CliResult result =
      runCli({QStringLiteral("migrate"), QStringLiteral("--check"), Fixtures::path(fixture),
              QStringLiteral("--database"), database});
  QCOMPARE(result.exitCode, exitCode);
  QCOMPARE(result.out, out);
  // --check writes nothing, to the point of not creating the database file.
  QVERIFY(!QFileInfo::exists(database));
}

void MigrateCliTest::refusedFileLeavesNoDatabase_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("said");
  QTest::newRow("not Access") << Fixtures::path(QStringLiteral("not-access.mdb"))
                              << QStringLiteral("error: not-access.mdb 不是 Access 数据库文件\n");
  // Found by fuzzing: libmdb itself crashes on this file's usage map.
  QTest::newRow("a page the reader crashes on")
      << TestPaths::sourceDir() + QStringLiteral("/tests/migrate/damaged/usage-map-jet4.mdb")
      << QStringLiteral("error: usage-map-jet4.mdb 已损坏，无法读取：读取其中的页面时出错\n");
}

void MigrateCliTest::refusedFileLeavesNoDatabase() {
  QFETCH(QString, file);
  QFETCH(QString, said);
  QTemporaryDir dir;
  const QString database = dir.filePath(QStringLiteral("v.db"));
  // Each file is tried with and without --check; both ways must give the same error and status 1
  // and create no database file.
  for (const bool check : {true, false}) {
    QStringList args{QStringLiteral("migrate"), file, QStringLiteral("--database"), database};
    if (check) args << QStringLiteral("--check");
    const CliResult result = runCli(args);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, said);
    QVERIFY(!QFileInfo::exists(database));
  }
}

QTEST_GUILESS_MAIN(MigrateCliTest)
#include "tst_migrate_cli.moc"
