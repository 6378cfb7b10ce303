/*
 * Tests migrating an old register's Access file into a fresh test database. The stored rows must
 * equal what mdb-export prints for the same fixture, key sequences and recount checks must still
 * hold, passwords must be hashed and clashing user names renamed, and exactly one audit line must
 * be written. Bad files and a database that already has persons must be refused before anything is
 * written. Each migration goes from AccessFile through OldRegister::read and MigrationPlan::of to
 * RegisterMigration::run. Some tests stop at the plan to read its problems and reminders, or call
 * run themselves to catch the MigrationError it throws; the helpers turn both sides into lists of
 * strings for QCOMPARE.
 */
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QtTest>

#include "data/AccountRoles.h"
#include "data/AuditLog.h"
#include "data/DateText.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"
#include "import/Fixtures.h"
#include "migrate/AccessFile.h"
#include "migrate/MigrationError.h"
#include "migrate/MigrationPlan.h"
#include "migrate/OldRegister.h"
#include "migrate/RegisterMigration.h"
#include "support/TestDatabase.h"
#include "users/PasswordHash.h"

namespace {

// The rows of one table as mdbtools' own mdb-export prints them (CSV, texts quoted, dates as
// yyyy-MM-dd, Booleans as 1/0): the reader the migration's result is held against.
QList<QStringList> exported(const QString& file, const QString& table) {
  // Both -D and -T get %Y-%m-%d, so date and timestamp columns print as bare ISO days, the same
  // text storedRows makes with Qt::ISODate.
  QProcess process;
  process.start(QStringLiteral("mdb-export"),
                {QStringLiteral("-D"), QStringLiteral("%Y-%m-%d"), QStringLiteral("-T"),
                 QStringLiteral("%Y-%m-%d"), file, table});
  // A tool that runs past two minutes or exits non-zero yields an empty list, so the comparison
  // that follows fails instead of the test hanging.
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
  const QString text = QString::fromUtf8(process.readAllStandardOutput());
  QList<QStringList> rows;
  QStringList row;
  QString field;
  bool quoted = false;
  // Inside quotes, commas and newlines are kept as text, so a multi-line 备注 stays one field;
  // outside quotes a comma ends a field and a newline ends a row.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (quoted) {
      // A doubled quote inside a quoted field stands for one quote: the text "a""b" gives the
      // field a"b, the extra ++i stepping over the second quote.
      if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
        field += c;
        ++i;
      } else if (c == u'"') {
        // A closing quote only leaves quoted mode; the field itself ends at the next comma or
        // newline.
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      row << field;
      field.clear();
    } else if (c == u'\n') {
      row << field;
      field.clear();
      rows << row;
      row.clear();
    } else {
      field += c;
    }
  }
  return rows.mid(1);  // the header
}

// Renders one SQL value as mdb-export prints it: null as the empty string, a Bool as 1 or 0, a
// QDate as yyyy-MM-dd, anything else through QVariant::toString.
QString stored(const QVariant& value) {
  if (value.isNull()) return {};
  if (value.typeId() == QMetaType::Bool)
    return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  if (value.typeId() == QMetaType::QDate) return value.toDate().toString(Qt::ISODate);
  return value.toString();
}

// Converts each column by its index. Indices in dates go through DateText::fromColumn to an ISO
// day, and a null stays empty; indices in flags become 1 or 0 through toBool, so a null flag reads
// 0; all other columns use stored.
QList<QStringList> storedRows(const QSqlDatabase& db, const QString& sql, const QSet<int>& dates,
                              const QSet<int>& flags) {
  QList<QStringList> rows;
  QSqlQuery query = Sql::exec(db, sql);
  while (query.next()) {
    QStringList row;
    for (int i = 0; i < query.record().count(); ++i) {
      const QVariant value = query.value(i);
      if (dates.contains(i))
        row << (value.isNull() ? QString() : DateText::fromColumn(value).toString(Qt::ISODate));
      else if (flags.contains(i))
        row << (value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
      else
        row << stored(value);
    }
    rows << row;
  }
  return rows;
}

// Any MigrationError from reading, planning or running reaches the caller unchanged; replace goes
// straight to RegisterMigration::run.
void migrate(const QSqlDatabase& db, const QString& fixture, bool replace = false) {
  const AccessFile file(Fixtures::path(fixture));
  RegisterMigration::run(db, MigrationPlan::of(OldRegister::read(file)), replace);
}

}  // namespace

// The migration from the old program's Access file, on a fresh database of either engine, held
// against what mdbtools' mdb-export reads from the same fixture files.
class MigrateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void storesWhatMdbExportReads_data();
  void storesWhatMdbExportReads();
  void keepsCountsRunsAndSequences();
  void hashesPasswordsAndRenamesDuplicateNames();
  void logsTheMigration();
  void refusesFilesItCannotBringAcross_data();
  void refusesFilesItCannotBringAcross();
  void refusesADatabaseWithPersonsUnlessReplacing();
  void listsProblemsAndStopsBeforeWriting();
  void ignoresFurtherColumnsAndSaysSo();
};

// The upper-case fixture is recognised later only by the word upper in its file name.
void MigrateTest::storesWhatMdbExportReads_data() {
  QTest::addColumn<QString>("fixture");
  QTest::newRow("Access 2000 (Jet 4)") << "register-jet4.mdb";
  QTest::newRow("Access 97 (Jet 3, code page 936)") << "register-jet3-cp936.mdb";
  QTest::newRow("upper-case names") << "register-upper-jet4.mdb";
}

void MigrateTest::storesWhatMdbExportReads() {
  QFETCH(QString, fixture);
  // Skipped rather than failed when the tool is absent, since every comparison in this test needs
  // its output.
  if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
    QSKIP("mdb-export (Debian mdbtools) is not installed");
  TestDatabase database;
  migrate(database.db(), fixture);
  const QString file = Fixtures::path(fixture);
  const bool upper = fixture.contains(QStringLiteral("upper"));
  // mdb-export gets the table name as the file spells it, so for the upper fixture t_person
  // becomes T_PERSON; the SQL side always uses lower-case names.
  const auto name = [&](const char* table) {
    return upper ? QString::fromUtf8(table).toUpper() : QString::fromUtf8(table);
  };

  // Persons: every column as the file holds it, keys and days kept, 是否办理 a Boolean, the
  // deleted row left on the page not brought across.
  const QList<QStringList> persons = exported(file, name("t_person"));
  QCOMPARE(persons.size(), 5);
  // Schema::tables().at(0) is taken to be t_person, and its columns, in order, form the SELECT
  // list.
  const QStringList columns = Schema::tables().at(0).columns;
  // In that column list, positions 4, 7 and 15 are compared as dates and position 18 as the 是否办理
  // flag.
  QCOMPARE(
      storedRows(database.db(),
                 QStringLiteral("SELECT %1 FROM t_person ORDER BY 编号").arg(columns.join(u',')),
                 {4, 7, 15}, {18}),
      persons);
  QCOMPARE(storedRows(database.db(),
                      QStringLiteral("SELECT 编号, 职称名称 FROM t_level ORDER BY 编号"), {}, {}),
           exported(file, name("t_level")));
  QCOMPARE(storedRows(database.db(),
                      QStringLiteral("SELECT 编号, 类型名称, 类型简介 FROM t_type ORDER BY 编号"),
                      {}, {}),
           exported(file, name("t_type")));
  // The old t_favour of two fixtures has a key of its own, which is not brought across.
  QList<QStringList> favours = exported(file, name("t_favour"));
  // A three-field row starts with the old key; dropping it leaves 人员编号 and 类型编号, the two columns
  // selected below, while a two-field row is used as it is.
  for (QStringList& row : favours)
    if (row.size() == 3) row.removeFirst();
  QCOMPARE(storedRows(database.db(),
                      QStringLiteral("SELECT 人员编号, 类型编号 FROM t_favour ORDER BY 类型编号"),
                      {}, {}),
           favours);
  // Both migrated favours arrive with neither 办理时间 nor 经办人 set.
  QCOMPARE(database.count(QStringLiteral("t_favour WHERE 办理时间 IS NULL AND 经办人 IS NULL")), 2);
  // The 2,147,483,647 key and the multi-line, overflowing 备注 came across whole.
  QCOMPARE(
      Sql::scalar(database.db(), QStringLiteral("SELECT MAX(编号) FROM t_person")).toLongLong(),
      2147483647LL);
  const QString remark =
      Sql::scalar(database.db(), QStringLiteral("SELECT 备注 FROM t_person WHERE 编号 = 4"))
          .toString();
  // The message shows the actual length when the check fails.
  QVERIFY2(remark.size() > 4000, qPrintable(QString::number(remark.size())));
  QVERIFY(remark.endsWith(
      QStringLiteral("第150次回访：本人表示愿意参加再就业培训，联系电话已核实。\r\n")));
  // A name holding a single quote is stored unchanged.
  QCOMPARE(
      Sql::scalar(database.db(), QStringLiteral("SELECT 人员姓名 FROM t_person WHERE 编号 = 4"))
          .toString(),
      QStringLiteral("O'Brien 赵"));
}

void MigrateTest::keepsCountsRunsAndSequences() {
  TestDatabase database;
  migrate(database.db(), QStringLiteral("register-jet4.mdb"));
  // The kept counts and runs of keys agree with a recount, as after an import.
  QCOMPARE(Schema::check(database.db()), QStringList());
  QCOMPARE(database.runsMissingDays(), 0);
  // New rows continue after the largest key of each table.
  Sql::exec(database.db(), QStringLiteral("INSERT INTO t_level(职称名称) VALUES(?)"),
            {QStringLiteral("新职称")});
  // New keys continue one past the largest migrated key: the new level gets 7, so the file's
  // largest level key was 6.
  QCOMPARE(Sql::scalar(database.db(), QStringLiteral("SELECT MAX(编号) FROM t_level")).toLongLong(),
           7);
  Sql::exec(database.db(), QStringLiteral("INSERT INTO t_type(类型名称) VALUES(?)"),
            {QStringLiteral("新类型")});
  // Likewise the new type's key 3 follows the file's largest type key, 2.
  QCOMPARE(Sql::scalar(database.db(), QStringLiteral("SELECT MAX(编号) FROM t_type")).toLongLong(),
           3);
  Sql::exec(database.db(), QStringLiteral("INSERT INTO t_person(人员姓名) VALUES(?)"),
            {QStringLiteral("新人")});
  // The person key goes one past 2,147,483,647, beyond a 32-bit integer, so the sequence and the
  // column must both hold 64-bit values.
  QCOMPARE(
      Sql::scalar(database.db(), QStringLiteral("SELECT 编号 FROM t_person WHERE 人员姓名 = ?"),
                  {QStringLiteral("新人")})
          .toLongLong(),
      2147483648LL);
}

void MigrateTest::hashesPasswordsAndRenamesDuplicateNames() {
  TestDatabase database;
  // An account made before the migration keeps its name; the old file's same name is renamed.
  Sql::exec(database.db(), QStringLiteral("INSERT INTO t_user(用户名, 密码) VALUES(?, ?)"),
            {QStringLiteral("办事员"), PasswordHash::hash(QStringLiteral("mine"))});
  const AccessFile file(Fixtures::path(QStringLiteral("register-jet4.mdb")));
  const MigrationPlan plan = MigrationPlan::of(OldRegister::read(file));
  QVERIFY(plan.reminders.contains(
      QStringLiteral("t_user 第3行：用户名管理员与前面的用户重名，改名为管理员 (2)")));
  const RegisterMigration::Result result = RegisterMigration::run(database.db(), plan, false);
  // result.renamed lists only run-time renames against existing accounts, separate from the plan's
  // reminders.
  QCOMPARE(result.renamed,
           QStringList{QStringLiteral("用户名办事员已有账户使用，改名为办事员 (2)")});
  QSqlQuery query =
      Sql::exec(database.db(), QStringLiteral("SELECT 用户名, 密码, 注册时间 FROM t_user"));
  QMap<QString, QPair<QString, QDate>> users;
  while (query.next())
    users[query.value(0).toString()] = {query.value(1).toString(),
                                        DateText::fromColumn(query.value(2))};
  // QMap keeps its keys sorted, so the expected list follows that order rather than insertion
  // order.
  QCOMPARE(users.keys(), (QStringList{QStringLiteral("办事员"), QStringLiteral("办事员 (2)"),
                                      QStringLiteral("张科长"), QStringLiteral("管理员"),
                                      QStringLiteral("管理员 (2)")}));
  // The plain password each migrated account must verify against; 张科长's is empty, and the account
  // made before the run is not checked.
  const QMap<QString, QString> typed = {{QStringLiteral("管理员"), QStringLiteral("admin")},
                                        {QStringLiteral("办事员 (2)"), QStringLiteral("123")},
                                        {QStringLiteral("管理员 (2)"), QStringLiteral("second")},
                                        {QStringLiteral("张科长"), QString()}};
  for (auto it = typed.begin(); it != typed.end(); ++it) {
    const QString hash = users.value(it.key()).first;
    QVERIFY2(PasswordHash::isHash(hash), qPrintable(it.key()));
    QVERIFY(PasswordHash::verify(hash, it.value()));
    // The hash must not contain the plain password, except when that password is empty, since
    // every string contains the empty string.
    QVERIFY(!hash.contains(it.value()) || it.value().isEmpty());
  }
  QCOMPARE(users.value(QStringLiteral("管理员")).second, QDate(2006, 12, 1));
  // A null 注册时间 reads back as an invalid QDate.
  QCOMPARE(users.value(QStringLiteral("张科长")).second, QDate());
  // The old program's accounts could do everything, and still can.
  QCOMPARE(Sql::scalar(database.db(),
                       QStringLiteral("SELECT COUNT(*) FROM t_user WHERE 角色 = ? "
                                      "AND 用户名 <> ?"),
                       {AccountRoles::kAdministrator, QStringLiteral("办事员")})
               .toInt(),
           4);
}

void MigrateTest::logsTheMigration() {
  TestDatabase database;
  migrate(database.db(), QStringLiteral("register-jet3-cp936.mdb"));
  QSqlQuery query =
      Sql::exec(database.db(), QStringLiteral("SELECT 记录, 内容 FROM t_log WHERE 操作 = ?"),
                {AuditLog::kMigrated});
  QVERIFY(query.next());
  QCOMPARE(query.value(0).toString(), QStringLiteral("register-jet3-cp936.mdb"));
  QCOMPARE(query.value(1).toString(),
           QStringLiteral("人员 5 行，职称 4 行，优惠证类型 2 行，优惠证 2 行，用户 4 行"));
  QVERIFY(!query.next());
  // No line holds a password.
  QCOMPARE(database.count(QStringLiteral("t_log WHERE 内容 LIKE '%admin%' OR 记录 LIKE '%admin%'")),
           0);
}

// Each message begins with the file name alone, without its directory.
void MigrateTest::refusesFilesItCannotBringAcross_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QString>("message");
  QTest::newRow("truncated") << "truncated-jet4.mdb"
                             << "truncated-jet4.mdb 不完整（文件被截断或已损坏），无法读取";
  QTest::newRow(".accdb") << "register.accdb"
                          << "register.accdb 是 Access 2007 或更新版本的数据库（.accdb）；请先在 "
                             "Access 中将它另存为 2002-2003 格式的 .mdb 文件，再导入";
  QTest::newRow("encrypted") << "encrypted-jet4.mdb"
                             << "encrypted-jet4.mdb 已加密；请先在 Access 中解密数据库，再导入";
  QTest::newRow("password") << "password-jet4.mdb"
                            << "password-jet4.mdb 设有数据库密码；请先在 Access 中撤消密码，再导入";
  QTest::newRow("not Access") << "not-access.mdb"
                              << "not-access.mdb 不是 Access 数据库文件";
  QTest::newRow("a workbook") << "persons-writeexcel.xls"
                              << "persons-writeexcel.xls 不是 Access 数据库文件";
  QTest::newRow("no tables of ours")
      << "foreign-jet4.mdb"
      << "foreign-jet4.mdb "
         "中没有旧版程序的表（t_person、t_level、t_type、t_favour、t_user），不是它的数据库";
  QTest::newRow("missing column") << "missing-column-jet4.mdb"
                                  << "missing-column-jet4.mdb 的表 t_person 中缺少列 证件号码";
}

void MigrateTest::refusesFilesItCannotBringAcross() {
  QFETCH(QString, fixture);
  QFETCH(QString, message);
  TestDatabase database;
  try {
    migrate(database.db(), fixture);
    // Reached only when migrate returns without throwing.
    QFAIL("migrated");
  } catch (const MigrationError& error) {
    QCOMPARE(error.message(), message);
  }
  // Every refusal comes before any write: no persons and no log lines remain.
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
  QCOMPARE(database.count(QStringLiteral("t_log")), 0);
}

void MigrateTest::refusesADatabaseWithPersonsUnlessReplacing() {
  TestDatabase database;
  // One person is enough to trigger the refusal; its key 3 also appears in the file, which lets
  // the replacing run be checked below.
  Sql::exec(database.db(), QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES(?, ?)"),
            {3, QStringLiteral("已有的人")});
  try {
    migrate(database.db(), QStringLiteral("register-jet4.mdb"));
    QFAIL("migrated");
  } catch (const MigrationError& error) {
    QCOMPARE(
        error.message(),
        QStringLiteral("数据库中已有 1 名人员；旧版数据库只导入空的数据库（--force 先删除它们）"));
  }
  // The refused run wrote nothing: the one person is still there and no levels arrived.
  QCOMPARE(database.count(QStringLiteral("t_person")), 1);
  QCOMPARE(database.count(QStringLiteral("t_level")), 0);
  // With replace the existing person is removed first, so key 3 then holds the file's 王五 and the
  // recount checks still agree.
  migrate(database.db(), QStringLiteral("register-jet4.mdb"), true);
  QCOMPARE(database.count(QStringLiteral("t_person")), 5);
  QCOMPARE(
      Sql::scalar(database.db(), QStringLiteral("SELECT 人员姓名 FROM t_person WHERE 编号 = 3"))
          .toString(),
      QStringLiteral("王五"));
  QCOMPARE(Schema::check(database.db()), QStringList());
}

void MigrateTest::listsProblemsAndStopsBeforeWriting() {
  TestDatabase database;
  const AccessFile file(Fixtures::path(QStringLiteral("problems-jet4.mdb")));
  const MigrationPlan plan = MigrationPlan::of(OldRegister::read(file));
  // Problems block the migration; each gives the table, the row's position in the file and its
  // key, and here the file's sixth row repeats key 2.
  QCOMPARE(plan.problems,
           (QStringList{QStringLiteral("t_person 第3行（编号3）：登记时间不是1至9999年之间的日期"),
                        QStringLiteral("t_person 第6行（编号2）：编号重复，与前面一行相同")}));
  // Reminders carry the 提醒 prefix and do not block anything.
  QVERIFY(plan.reminders.contains(
      QStringLiteral("提醒：t_person 第1行（编号1）：证件号码130102196103150010校验位不对")));
  QVERIFY(plan.reminders.contains(QStringLiteral(
      "提醒：t_favour 第3行：证件号码130102196103150015的这种优惠证前面已有记录，只保留一条")));
  try {
    // run refuses because the plan has problems, and its message gives their count, 2.
    RegisterMigration::run(database.db(), plan, false);
    QFAIL("migrated");
  } catch (const MigrationError& error) {
    QCOMPARE(error.message(),
             QStringLiteral("problems-jet4.mdb 有 2 处问题，未导入（用 --check 列出）"));
  }
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
  // Not even accounts were written.
  QCOMPARE(database.count(QStringLiteral("t_user")), 0);
}

void MigrateTest::ignoresFurtherColumnsAndSaysSo() {
  // Reading and planning alone are enough here, so no database is opened.
  const AccessFile file(Fixtures::path(QStringLiteral("register-jet4.mdb")));
  const MigrationPlan plan = MigrationPlan::of(OldRegister::read(file));
  QVERIFY(plan.problems.isEmpty());
  // An extra column becomes a reminder, not a problem.
  QVERIFY(plan.reminders.contains(QStringLiteral("表 t_favour 的列 编号 不导入")));
}

QTEST_GUILESS_MAIN(MigrateTest)
#include "tst_migrate.moc"
