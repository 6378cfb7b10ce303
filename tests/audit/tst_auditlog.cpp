/*
 * Tests that the listed changes to the register each leave one t_log line naming the session
 * account, and that the change and its line succeed or fail together. Each test opens a fresh
 * TestDatabase, seeds it with prepare, runs a Change (a function given the database), and then
 * compares the log, read through lines, and the other tables, read through contents, with what
 * they should hold. The two data functions share their rows through changes(). init resets the
 * session before each test. testLocation carries the database's place to the backup and restore
 * rows. The last test checks that an older layout gains the log table and the issue columns only
 * when it is opened for writing.
 */
#include <QSqlQuery>
#include <QtTest>
#include <functional>

#include "backup/BackupLog.h"
#include "backup/DailyBackups.h"
#include "backup/DatabaseRestore.h"
#include "backup/SqliteBackup.h"
#include "data/AccountRoles.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "import/Fixtures.h"
#include "import/PersonImporter.h"
#include "issuing/CertificateIssuer.h"
#include "lookups/LookupStore.h"
#include "persons/PersonStore.h"
#include "support/FirstLayout.h"
#include "support/TestDatabase.h"
#include "users/AccountAdministration.h"
#include "users/AccountStore.h"

namespace {

using Change = std::function<void(const QSqlDatabase&)>;

// Where the test's database is, for the changes that reach it by place (backups, restores).
DatabaseLocation& testLocation() {
  // Only everyChangeIsLoggedWithTheSignedInAccount sets it. The rows that read it have an empty
  // table column, so the failure test skips them before they run.
  static DatabaseLocation location;
  return location;
}

// The folder of the test's SQLite file, as the log names files there.
QString testFolder() {
  // This folder replaces "{folder}" in the expected lines.
  return QFileInfo(testLocation().path).absolutePath();
}

// The "person added" row expects exactly these fields, and in this order, in its logged details.
PersonRecord someone(const QString& name) {
  PersonRecord p;
  p.name = name;
  p.sex = QStringLiteral("女");
  p.idType = QStringLiteral("身份证");
  p.idNumber = QStringLiteral("11010519491231002X");
  p.registered = QDate(2006, 12, 8);
  return p;
}

// A change as the person and list windows make it: the store's writes in the window's
// transaction. The other stores (issuing, accounts, import) open their own.
Change inWindowTransaction(const Change& change) {
  // If change throws, commit is never reached.
  return [change](const QSqlDatabase& db) {
    Transaction transaction(db);
    change(db);
    transaction.commit();
  };
}

// The database's first person, type and title, for the changes to work on.
void prepare(const QSqlDatabase& db) {
  // The fixed keys 5, 3 and 4 are the ones the changes name. prepare writes through Sql::exec, and
  // the expected logs hold no line for these inserts.
  Sql::exec(db,
            QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 证件类型, 证件号码, 是否办理) "
                           "VALUES(5, '张三', '身份证', '11010519491231002X', ?)"),
            {false});
  Sql::exec(db,
            QStringLiteral("INSERT INTO t_type(编号, 类型名称, 类型简介) VALUES(3, '再就业', '')"));
  Sql::exec(db, QStringLiteral("INSERT INTO t_level(编号, 职称名称) VALUES(4, '技师')"));
}

// The log's lines as "account|action|key|details", oldest first.
QStringList lines(const QSqlDatabase& db) {
  QStringList result;
  // A row becomes, for example, "clerk1|删除职称|4|职称名称=技师".
  QSqlQuery query =
      Sql::exec(db, QStringLiteral("SELECT 账号, 操作, 记录, 内容 FROM t_log ORDER BY 编号"));
  while (query.next())
    result << QStringList{query.value(0).toString(), query.value(1).toString(),
                          query.value(2).toString(), query.value(3).toString()}
                  .join(QLatin1Char('|'));
  return result;
}

// Makes every write to a table fail, as a full disk or a lost server would.
void refuseWrites(const QSqlDatabase& db, const QString& table) {
  // A PostgreSQL trigger must call a function. A SQLite trigger answers one event, so there are
  // three, named refuse_INSERT, refuse_UPDATE and refuse_DELETE.
  if (Database::isPostgres(db)) {
    Sql::exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION velmora_refuse() RETURNS trigger AS "
                                 "$$ BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
    Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT OR UPDATE OR DELETE ON %1 "
                                 "FOR EACH ROW EXECUTE FUNCTION velmora_refuse()")
                      .arg(table));
  } else {
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
      Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON %2 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(QLatin1String(event), table));
  }
}

// A stored time: SQLite's local time text or PostgreSQL's timestamp.
QDateTime timeOf(const QVariant& value) {
  if (value.metaType().id() == QMetaType::QDateTime) return value.toDateTime();
  // A text in any other format gives an invalid QDateTime, which the callers' QVERIFY2 reports
  // together with the stored value.
  return QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Everything the tables hold but the log, to tell whether a change happened.
QString contents(const QSqlDatabase& db) {
  QStringList rows;
  for (const char* table : {"t_person", "t_type", "t_level", "t_favour", "t_user"}) {
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
    while (query.next()) {
      QStringList values;
      // The column count is not known, so columns are read until value(i) is invalid, which
      // happens past the last one.
      for (int i = 0; query.value(i).isValid(); ++i) values << query.value(i).toString();
      rows << values.join(QLatin1Char(','));
    }
  }
  // Sorting makes the comparison independent of the order in which the database returns rows.
  rows.sort();
  return rows.join(QLatin1Char('\n'));
}

}  // namespace

class AuditLogTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void everyChangeIsLoggedWithTheSignedInAccount_data();
  void everyChangeIsLoggedWithTheSignedInAccount();
  void changeThatFailsLogsNothingAndFailedLogUndoesTheChange_data();
  void changeThatFailsLogsNothingAndFailedLogUndoesTheChange();
  void refusedOrUnchangingActionsLeaveNoLine_data();
  void refusedOrUnchangingActionsLeaveNoLine();
  void issueRecordsItsTimeAndClerk();
  void noLineHoldsAPasswordOrHash();
  void olderDatabasesGetTheNewColumnsWhenOpenedForWriting();

 private:
  // changes() is private and not a slot, so QtTest does not run it as a test. Both _data functions
  // call it to declare the same rows.
  void changes();
};

// QtTest runs this before each test function. It undoes the Clerk2 account that
// issueRecordsItsTimeAndClerk sets.
void AuditLogTest::init() {
  Session::setAccount(QStringLiteral("clerk1"));
  Session::setRole(AccountRoles::kAdministrator);
}

// Each change, the table it writes, and the log line it leaves.
void AuditLogTest::changes() {
  QTest::addColumn<Change>("change");
  QTest::addColumn<QString>("table");
  // The table is empty for actions whose only write is the log line, and the failure test skips
  // those rows.
  QTest::addColumn<QString>("line");
  QTest::newRow("person added")
      << inWindowTransaction(
             Change([](const QSqlDatabase& db) { PersonStore(db).insert(someone("李四")); }))
      << "t_person"
      << "clerk1|添加人员|{new}|人员姓名=李四; 人员性别=女; 登记时间=2006-12-8; 证件类型=身份证; "
         "证件号码=11010519491231002X";
  QTest::newRow("person changed") << inWindowTransaction(Change([](const QSqlDatabase& db) {
    PersonRecord p = *PersonStore(db).findById(5);
    p.name = QStringLiteral("张三丰");
    p.mobile = QStringLiteral("139");
    PersonStore(db).update(5, p);
  })) << "t_person"
                                  << "clerk1|修改人员|5|人员姓名: 张三 → 张三丰; 手机:  → 139";
  QTest::newRow("person deleted")
      << inWindowTransaction(Change([](const QSqlDatabase& db) { PersonStore(db).remove(5); }))
      << "t_person"
      << "clerk1|删除人员|5|人员姓名=张三; 证件类型=身份证; 证件号码=11010519491231002X";
  // Not wrapped in inWindowTransaction, because the issuer opens its own transaction.
  QTest::newRow("certificate issued")
      << Change([](const QSqlDatabase& db) {
           CertificateIssuer(db).issue(5, QStringLiteral("11010519491231002X"),
                                       QStringLiteral("再就业"));
         })
      << "t_favour"
      << "clerk1|办理优惠证|5|证件号码=11010519491231002X; 类型=再就业";
  QTest::newRow("title added") << inWindowTransaction(Change([](const QSqlDatabase& db) {
    LookupStore(db, LookupTable::titles()).insert({QStringLiteral("高级工程师")});
  })) << "t_level"
                               << "clerk1|添加职称|高级工程师|职称名称=高级工程师";
  QTest::newRow("title changed") << inWindowTransaction(Change([](const QSqlDatabase& db) {
    LookupStore(db, LookupTable::titles()).update(4, {QStringLiteral("高级技师")});
  })) << "t_level"
                                 << "clerk1|修改职称|4|职称名称=技师 → 职称名称=高级技师";
  QTest::newRow("title deleted") << inWindowTransaction(Change([](const QSqlDatabase& db) {
    LookupStore(db, LookupTable::titles()).remove(4);
  })) << "t_level"
                                 << "clerk1|删除职称|4|职称名称=技师";
  QTest::newRow("type added") << inWindowTransaction(Change([](const QSqlDatabase& db) {
    LookupStore(db, LookupTable::certificateTypes())
        .insert({QStringLiteral("创业"), QStringLiteral("简介")});
  })) << "t_type"
                              << "clerk1|添加类型|创业|类型名称=创业; 类型简介=简介";
  QTest::newRow("type changed")
      << inWindowTransaction(Change([](const QSqlDatabase& db) {
           LookupStore(db, LookupTable::certificateTypes())
               .update(3, {QStringLiteral("再就业"), QStringLiteral("新")});
         }))
      << "t_type"
      << "clerk1|修改类型|3|类型名称=再就业; 类型简介= → 类型名称=再就业; "
         "类型简介=新";
  QTest::newRow("type deleted") << inWindowTransaction(Change([](const QSqlDatabase& db) {
    LookupStore(db, LookupTable::certificateTypes()).remove(3);
  })) << "t_type"
                                << "clerk1|删除类型|3|类型名称=再就业; 类型简介=";
  QTest::newRow("account added") << Change([](const QSqlDatabase& db) {
    AccountStore(db).add(QStringLiteral("王五"), QStringLiteral("secret-1"), QDate(2007, 1, 1));
  }) << "t_user"
                                 << "clerk1|添加用户|王五|角色=管理员";
  // An administrator's account work, on an account of its own (clerk1 administers it).
  const auto administered = [](const std::function<void(const AccountAdministration&)>& step) {
    return Change([step](const QSqlDatabase& db) {
      const AccountStore accounts(db);
      // clerk1, the session account, gets an account of its own, and 王五 is the clerk it acts on.
      accounts.add(QStringLiteral("clerk1"), QStringLiteral("secret-0"), QDate(2007, 1, 1));
      accounts.add(QStringLiteral("王五"), QStringLiteral("secret-1"), QDate(2007, 1, 1),
                   AccountRoles::kClerk);
      // This drops the lines the two adds left, so the only line expected is the step's own.
      Sql::exec(db, QStringLiteral("DELETE FROM t_log"));
      step(AccountAdministration(db));
    });
  };
  QTest::newRow("account disabled") << administered([](const AccountAdministration& accounts) {
    QVERIFY(accounts.setDisabled(QStringLiteral("王五"), true).done());
  }) << "t_user"
                                    << "clerk1|停用用户|王五|";
  QTest::newRow("password reset") << administered([](const AccountAdministration& accounts) {
    QVERIFY(accounts.resetPassword(QStringLiteral("王五"), QStringLiteral("secret-3")).done());
  }) << "t_user"
                                  << "clerk1|重置密码|王五|";
  QTest::newRow("role changed") << administered([](const AccountAdministration& accounts) {
    QVERIFY(accounts.setRole(QStringLiteral("王五"), AccountRoles::kAdministrator).done());
  }) << "t_user"
                                << "clerk1|修改角色|王五|办事员 → 管理员";
  QTest::newRow("password changed") << Change([](const QSqlDatabase& db) {
    const AccountStore accounts(db);
    accounts.add(QStringLiteral("王五"), QStringLiteral("secret-1"), QDate(2007, 1, 1));
    Sql::exec(db, QStringLiteral("DELETE FROM t_log"));
    accounts.changePassword(QStringLiteral("王五"), QStringLiteral("secret-1"),
                            QStringLiteral("secret-2"));
  }) << "t_user"
                                    << "clerk1|修改密码|王五|";
  QTest::newRow("login failed") << Change([](const QSqlDatabase& db) {
    const AccountStore accounts(db);
    accounts.add(QStringLiteral("王五"), QStringLiteral("secret-1"), QDate(2007, 1, 1));
    Sql::exec(db, QStringLiteral("DELETE FROM t_log"));
    QCOMPARE(accounts.logIn(QStringLiteral("王五"), QStringLiteral("wrong"), QDate(2007, 1, 2)),
             AccountStore::Login::Refused);
  }) << ""
                                << "王五|登录失败|王五|";
  // A password typed into the name box is no account's name, and is never kept.
  QTest::newRow("login failed, no such account") << Change([](const QSqlDatabase& db) {
    const AccountStore accounts(db);
    accounts.add(QStringLiteral("王五"), QStringLiteral("secret-1"), QDate(2007, 1, 1));
    Sql::exec(db, QStringLiteral("DELETE FROM t_log"));
    QCOMPARE(
        accounts.logIn(QStringLiteral("Secr3t-pw"), QStringLiteral("Secr3t-pw"), QDate(2007, 1, 2)),
        AccountStore::Login::Refused);
  }) << ""
                                                 << "未知用户|登录失败|未知用户|";
  // Copies of the register: the command's (either engine: pg_dump writes no line of its own),
  // the program's daily copy (SQLite) and a restore (SQLite), which puts the backup's log back
  // and adds its line.
  QTest::newRow("backed up by the command") << Change([](const QSqlDatabase&) {
    BackupLog::backedUp(testLocation(), QStringLiteral("/srv/backups/velmora.dump"),
                        Session::account());
  }) << ""
                                            << "clerk1|备份|/srv/backups/velmora.dump|";
  QTest::newRow("daily copy") << Change([](const QSqlDatabase&) {
    DailyBackups(testLocation().path).make(QDate(2026, 12, 8));
  }) << ""
                              << "clerk1|备份|{folder}/backups/Velmora-2026-12-08.db|";
  QTest::newRow("restored") << Change([](const QSqlDatabase&) {
    const QString backup = testFolder() + QStringLiteral("/backup.db");
    SqliteBackup::toFile(testLocation().path, backup);
    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The restore line reports the file's modification time as the backup time, so setting that
    // time fixes the expected details.
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 1), QTime(9, 30)),
                             QFileDevice::FileModificationTime));
    file.close();
    DatabaseRestore::run(backup, testLocation(), DatabaseRestore::Replace::Always);
  }) << ""
                            << "clerk1|恢复|{folder}/backup.db|备份时间=2026-12-01 09:30:00; "
                               "带回其后的日志0条";
  QTest::newRow("workbook imported") << Change([](const QSqlDatabase& db) {
    const ImportResult result =
        PersonImporter::importFile(db, Fixtures::path(QStringLiteral("persons-writeexcel.xls")));
    // A refused row stops the import without an exception.
    if (result.imported != 3)
      throw DatabaseError(QStringLiteral("import"), QStringLiteral("refused"));
  }) << "t_person"
                                     << "clerk1|导入工作簿|persons-writeexcel.xls|3行";
}

void AuditLogTest::everyChangeIsLoggedWithTheSignedInAccount_data() {
  changes();
}

void AuditLogTest::everyChangeIsLoggedWithTheSignedInAccount() {
  QFETCH(Change, change);
  QFETCH(QString, line);
  // Copies in a folder: of a SQLite file.
  if (TestDatabase::usingPostgres() && line.contains(QStringLiteral("{folder}")))
    QSKIP("a copy of a SQLite file");
  TestDatabase test;
  testLocation() = test.location();
  const QSqlDatabase db = test.db();
  prepare(db);
  change(db);
  // Only the "person added" row adds 李四. In the other rows this is NULL, which becomes an empty
  // string, and their lines hold no "{new}".
  const QVariant added =
      Sql::scalar(db, QStringLiteral("SELECT MAX(编号) FROM t_person WHERE 人员姓名 = '李四'"));
  QCOMPARE(lines(db), QStringList{QString(line)
                                      .replace(QStringLiteral("{new}"), added.toString())
                                      .replace(QStringLiteral("{folder}"), testFolder())});
  // The comparison above allows exactly one line, so this single-row query is that line's time.
  const QVariant stored = Sql::scalar(db, QStringLiteral("SELECT 时间 FROM t_log"));
  const QDateTime at = timeOf(stored);
  QVERIFY2(at.isValid(), qPrintable(stored.toString()));
  QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 120);
}

void AuditLogTest::changeThatFailsLogsNothingAndFailedLogUndoesTheChange_data() {
  changes();
}

// The line and the change are one: a change the database refuses leaves no line, and a line
// the database refuses leaves no change, also where no transaction of a caller hides a change
// committed before its line.
void AuditLogTest::changeThatFailsLogsNothingAndFailedLogUndoesTheChange() {
  QFETCH(Change, change);
  QFETCH(QString, table);
  if (table.isEmpty()) QSKIP("the action changes nothing but the log");
  // Two rounds, each on a fresh database: one refuses the change's own table, the other refuses
  // the log. In both rounds the change must throw DatabaseError and leave the log empty and the
  // other tables unchanged.
  for (const QString& refused : {table, QStringLiteral("t_log")}) {
    TestDatabase test;
    const QSqlDatabase db = test.db();
    prepare(db);
    const QString before = contents(db);
    refuseWrites(db, refused);
    bool failed = false;
    try {
      change(db);
    } catch (const DatabaseError&) {
      failed = true;
    }
    QVERIFY2(failed, qPrintable(refused));
    QCOMPARE(lines(db), QStringList{});
    QCOMPARE(contents(db), before);
  }
}

void AuditLogTest::refusedOrUnchangingActionsLeaveNoLine_data() {
  // The "before" change may leave lines of its own, and the test only requires that the action
  // adds none.
  QTest::addColumn<Change>("before");  // done and logged first
  QTest::addColumn<Change>("action");
  const Change nothing = [](const QSqlDatabase&) {};
  const auto issue = [](const QString& type) {
    return Change([type](const QSqlDatabase& db) {
      CertificateIssuer(db).issue(5, QStringLiteral("11010519491231002X"), type);
    });
  };
  QTest::newRow("person saved unchanged")
      << nothing << inWindowTransaction(Change([](const QSqlDatabase& db) {
           // Saving the stored record back unchanged still reports success.
           QVERIFY(PersonStore(db).update(5, *PersonStore(db).findById(5)));
         }));
  QTest::newRow("person changed, then saved unchanged")
      << inWindowTransaction(Change([](const QSqlDatabase& db) {
           PersonRecord p = *PersonStore(db).findById(5);
           p.mobile = QStringLiteral("139");
           PersonStore(db).update(5, p);
         }))
      << inWindowTransaction(Change([](const QSqlDatabase& db) {
           QVERIFY(PersonStore(db).update(5, *PersonStore(db).findById(5)));
         }));
  QTest::newRow("missing person changed")
      << nothing << inWindowTransaction(Change([](const QSqlDatabase& db) {
           // update returns false when no person has the key.
           QVERIFY(!PersonStore(db).update(99, someone("李四")));
         }));
  QTest::newRow("missing person deleted")
      << nothing << inWindowTransaction(Change([](const QSqlDatabase& db) {
           QVERIFY(!PersonStore(db).remove(99));
         }));
  QTest::newRow("title saved unchanged")
      << nothing << inWindowTransaction(Change([](const QSqlDatabase& db) {
           QVERIFY(LookupStore(db, LookupTable::titles()).update(4, {QStringLiteral("技师")}));
         }));
  QTest::newRow("type saved unchanged")
      << nothing << inWindowTransaction(Change([](const QSqlDatabase& db) {
           QVERIFY(LookupStore(db, LookupTable::certificateTypes())
                       .update(3, {QStringLiteral("再就业"), QString()}));
         }));
  QTest::newRow("missing title deleted")
      << nothing << inWindowTransaction(Change([](const QSqlDatabase& db) {
           // The return value is not checked; only the unchanged log and tables are.
           LookupStore(db, LookupTable::titles()).remove(99);
         }));
  QTest::newRow("issue already recorded")
      << issue(QStringLiteral("再就业")) << issue(QStringLiteral("再就业"));
  QTest::newRow("issue of no such type") << nothing << issue(QStringLiteral("无此类型"));
  QTest::newRow("issue to a person gone") << nothing << Change([](const QSqlDatabase& db) {
    CertificateIssuer(db).issue(99, QStringLiteral("11010519491231002X"), QStringLiteral("再就业"));
  });
  QTest::newRow("workbook that cannot be read") << nothing << Change([](const QSqlDatabase& db) {
    // The unreadable workbook throws, and the exception is swallowed so that the comparison still
    // runs.
    try {
      PersonImporter::importFile(db, Fixtures::path(QStringLiteral("no-sheet-writeexcel.xls")));
    } catch (const std::exception&) {
    }
  });
  // Account work a clerk may not do, and the last administrator kept.
  const auto asClerk = [](const std::function<void(const AccountAdministration&)>& step) {
    return Change([step](const QSqlDatabase& db) {
      const QString role = Session::role();
      Session::setRole(AccountRoles::kClerk);
      // A failing QVERIFY only returns from step, so the role is still restored.
      step(AccountAdministration(db));
      Session::setRole(role);
    });
  };
  const Change clerkAccount = [](const QSqlDatabase& db) {
    AccountStore(db).add(QStringLiteral("王五"), QStringLiteral("secret-1"), QDate(2007, 1, 1),
                         AccountRoles::kClerk);
  };
  QTest::newRow("clerk disables an account")
      << clerkAccount << asClerk([](const AccountAdministration& accounts) {
           QVERIFY(!accounts.setDisabled(QStringLiteral("王五"), true).done());
         });
  QTest::newRow("clerk resets a password")
      << clerkAccount << asClerk([](const AccountAdministration& accounts) {
           QVERIFY(
               !accounts.resetPassword(QStringLiteral("王五"), QStringLiteral("secret-3")).done());
         });
  QTest::newRow("clerk makes himself administrator")
      << clerkAccount << asClerk([](const AccountAdministration& accounts) {
           QVERIFY(!accounts.setRole(QStringLiteral("王五"), AccountRoles::kAdministrator).done());
         });
  QTest::newRow("last administrator demoted") << Change([](const QSqlDatabase& db) {
    AccountStore(db).add(QStringLiteral("赵六"), QStringLiteral("secret-1"), QDate(2007, 1, 1),
                         AccountRoles::kAdministrator);
  }) << Change([](const QSqlDatabase& db) {
    // The only administrator added here may not be made a clerk.
    QVERIFY(
        !AccountAdministration(db).setRole(QStringLiteral("赵六"), AccountRoles::kClerk).done());
  });
  QTest::newRow("window's change rolled back") << nothing << Change([](const QSqlDatabase& db) {
    // The transaction is never committed, and the test expects neither the deletion, the new title
    // nor their lines to remain.
    Transaction transaction(db);
    PersonStore(db).remove(5);
    LookupStore(db, LookupTable::titles()).insert({QStringLiteral("高级工程师")});
  });
}

// Only what happened is logged: an action refused, rolled back or changing nothing leaves the
// log as it was.
void AuditLogTest::refusedOrUnchangingActionsLeaveNoLine() {
  QFETCH(Change, before);
  QFETCH(Change, action);
  TestDatabase test;
  const QSqlDatabase db = test.db();
  prepare(db);
  before(db);
  // Read after before, so the lines it left become part of what must stay.
  const QStringList logged = lines(db);
  const QString contentsBefore = contents(db);
  action(db);
  QCOMPARE(lines(db), logged);
  QCOMPARE(contents(db), contentsBefore);
}

void AuditLogTest::issueRecordsItsTimeAndClerk() {
  TestDatabase test;
  const QSqlDatabase db = test.db();
  prepare(db);
  // The capital letter shows that the clerk is stored as typed, while the query below finds the
  // row with the name in lower case.
  Session::setAccount(QStringLiteral("Clerk2"));
  QCOMPARE(CertificateIssuer(db).issue(5, QStringLiteral("11010519491231002X"),
                                       QStringLiteral("再就业")),
           CertificateIssuer::Outcome::Issued);
  QSqlQuery row = Sql::exec(db, QStringLiteral("SELECT 办理时间, 经办人 FROM t_favour"));
  QVERIFY(row.next());
  const QDateTime at = timeOf(row.value(0));
  QVERIFY2(at.isValid(), qPrintable(row.value(0).toString()));
  QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 120);
  QCOMPARE(row.value(1).toString(), QStringLiteral("Clerk2"));
  // Matched without regard to letter case, like every name.
  QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t_favour WHERE 经办人 = 'clerk2'"))
               .toInt(),
           1);
  // On SQLite the time is stored as local time text in exactly the format timeOf parses.
  if (!Database::isPostgres(db))  // local time text, for grouping by month
    QCOMPARE(row.value(0).toString(), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void AuditLogTest::noLineHoldsAPasswordOrHash() {
  TestDatabase test;
  const QSqlDatabase db = test.db();
  const AccountStore accounts(db);
  // No account exists yet, and the test expects this first logIn to be accepted.
  QCOMPARE(accounts.logIn(QStringLiteral("first"), QStringLiteral("pass-one"), QDate(2007, 1, 1)),
           AccountStore::Login::Accepted);
  accounts.add(QStringLiteral("second"), QStringLiteral("pass-two"), QDate(2007, 1, 1));
  accounts.changePassword(QStringLiteral("second"), QStringLiteral("pass-two"),
                          QStringLiteral("pass-three"));
  accounts.logIn(QStringLiteral("second"), QStringLiteral("pass-four"), QDate(2007, 1, 1));
  const QString log = lines(db).join(QLatin1Char('\n'));
  // The four account actions above leave four lines in all.
  QCOMPARE(lines(db).size(), 4);
  // A bare "$" also excludes every Argon2 string, since each begins with that sign.
  for (const char* secret : {"pass-", "$argon2", "$"})
    QVERIFY2(!log.contains(QLatin1String(secret)), qPrintable(log));
}

void AuditLogTest::olderDatabasesGetTheNewColumnsWhenOpenedForWriting() {
  // On PostgreSQL, the log table and both issue columns are dropped to rebuild the older layout.
  if (TestDatabase::usingPostgres()) {
    TestDatabase test;
    const QSqlDatabase db = test.db();
    Sql::exec(db, QStringLiteral("DROP TABLE t_log"));
    Sql::exec(db, QStringLiteral("ALTER TABLE t_favour DROP COLUMN 办理时间"));
    Sql::exec(db, QStringLiteral("ALTER TABLE t_favour DROP COLUMN 经办人"));
    const QSqlDatabase reader =
        Database::open(test.location(), QStringLiteral("reader"), Database::Missing::Refuse,
                       Database::Access::ReadOnly);
    // A read-only open reports no schema problem and adds nothing.
    QCOMPARE(Schema::check(reader), QStringList{});
    QVERIFY(!Schema::hasLog(reader));
    Database::close(QStringLiteral("reader"));
    // The second round opens a database that is already upgraded, and it must find the same
    // layout.
    for (int round = 0; round < 2; ++round) {
      const QSqlDatabase writer = test.openSecond(QStringLiteral("writer%1").arg(round));
      QVERIFY(Schema::hasLog(writer));
      QVERIFY(Schema::hasIssueDetails(writer));
      QCOMPARE(Schema::check(writer), QStringList{});
    }
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("old.db"));
  {
    // The older layout comes from FirstLayout's SQLite statements, and its t_favour row has only
    // two values.
    QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
    old.setDatabaseName(path);
    QVERIFY(old.open());
    for (const char* statement : FirstLayout::kSqliteTables)
      Sql::exec(old, QString::fromUtf8(statement));
    Sql::exec(old, QStringLiteral("INSERT INTO t_favour VALUES('A1', 1)"));
    old.close();
  }
  // The handle inside the block is already gone, which Qt requires before removeDatabase.
  QSqlDatabase::removeDatabase(QStringLiteral("old"));
  DatabaseLocation location;
  location.engine = DatabaseLocation::Engine::Sqlite;
  location.path = path;
  {
    const QSqlDatabase reader = Database::open(
        location, QStringLiteral("reader"), Database::Missing::Refuse, Database::Access::ReadOnly);
    QCOMPARE(Schema::check(reader), QStringList{});
    QVERIFY(!Schema::hasLog(reader));
    QVERIFY(!Schema::hasIssueDetails(reader));
  }
  Database::close(QStringLiteral("reader"));
  // The first round upgrades the file, and the second opens it again as an upgraded database.
  for (int round = 0; round < 2; ++round) {
    const QSqlDatabase writer = Database::open(location, QStringLiteral("writer"));
    QVERIFY(Schema::hasLog(writer));
    QCOMPARE(Schema::columnsOf(writer, QStringLiteral("t_favour")),
             (QStringList{"人员编号", "类型编号", "办理时间", "经办人"}));
    QCOMPARE(Schema::check(writer), QStringList{});
    // The older row keeps working and leaves the new columns unset.
    QVERIFY(Sql::scalar(writer, QStringLiteral("SELECT 经办人 FROM t_favour")).isNull());
    Database::close(QStringLiteral("writer"));
  }
}

// QTEST_MAIN provides main, which runs every private slot of AuditLogTest.
QTEST_MAIN(AuditLogTest)
#include "tst_auditlog.moc"
