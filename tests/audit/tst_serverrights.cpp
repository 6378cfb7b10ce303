/*
 * Checks, on a PostgreSQL server only, that the command-line init and upgrade-rights commands
 * leave the tables owned by an owner role, while a desks role can do the day's work but cannot
 * alter the log. Each data row creates a fresh login that owns the database and runs one of the
 * two commands. It then grants the desks role to that login and works as it through persons,
 * lookups, issuing, import and accounts. psql sessions as the same login then try to change, drop
 * or bypass t_log and to take the owner role. A hand-inserted line must show up as a chain break.
 */
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include "cli/CliRunner.h"
#include "data/AuditChain.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "import/Fixtures.h"
#include "import/PersonImporter.h"
#include "issuing/CertificateIssuer.h"
#include "lookups/LookupStore.h"
#include "persons/PersonStore.h"
#include "support/TestDatabase.h"
#include "users/AccountStore.h"

namespace {

// The server's superuser, as the tests reach it.
DatabaseLocation adminLocation() {
  return *DatabaseLocation::parse(qEnvironmentVariable("VELMORA_TEST_POSTGRES"));
}

// Suffixing the process id keeps names apart from other test processes on the same server; stem
// owner_init in process 4321 gives owner_init_4321.
QString unique(const char* stem) {
  return QStringLiteral("%1_%2").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid());
}

void asAdmin(const QString& statement) {
  const QString name = QStringLiteral("rights-admin");
  {
    const DatabaseLocation location = adminLocation();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setDatabaseName(location.databaseName);
    db.setHostName(location.host);
    if (location.port > 0) db.setPort(location.port);
    db.setUserName(location.user);
    QVERIFY(db.open());
    Sql::exec(db, statement);
  }
  QSqlDatabase::removeDatabase(name);
}

// A statement run by psql signed in as `user`: its exit code and what it said.
std::pair<int, QString> psql(const DatabaseLocation& location, const QString& user,
                             const QString& statement) {
  QProcess process;
  // -X skips the user's startup file, and ON_ERROR_STOP gives a nonzero exit code when the
  // statement fails, which the test reads as refused.
  process.start(QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("-h"), location.host, QStringLiteral("-p"),
                 QString::number(location.port), QStringLiteral("-U"), user, QStringLiteral("-d"),
                 location.databaseName, QStringLiteral("-c"), statement});
  process.waitForFinished(120000);
  // Output and errors are joined so both a count and an error message can be searched in one
  // string.
  return {process.exitCode(),
          QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// current_schema() limits the lookup to the schema the connection works in.
QString ownerOf(const QSqlDatabase& db, const QString& table) {
  return Sql::scalar(db,
                     QStringLiteral("SELECT tableowner FROM pg_tables WHERE schemaname = "
                                    "current_schema() AND tablename = ?"),
                     {table})
      .toString();
}

PersonRecord someone(const QString& name, const QString& number) {
  PersonRecord p;
  p.name = name;
  p.idType = QStringLiteral("身份证");
  p.idNumber = number;
  p.registered = QDate(2006, 12, 8);
  return p;
}

}  // namespace

// A shared server keeps the log append-only for the desks: their role may do the program's
// work but not change or remove a log line, whatever client they use.
class ServerRightsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void theDesksWorkButCannotAlterTheLog_data();
  void theDesksWorkButCannotAlterTheLog();
};

void ServerRightsTest::initTestCase() {
  if (!TestDatabase::usingPostgres()) QSKIP("rights are kept by a PostgreSQL server");
}

void ServerRightsTest::theDesksWorkButCannotAlterTheLog_data() {
  QTest::addColumn<bool>("byInit");  // a new register, or rights given to an existing one
  QTest::newRow("velmora-cli init") << true;
  QTest::newRow("velmora-cli upgrade-rights") << false;
}

void ServerRightsTest::theDesksWorkButCannotAlterTheLog() {
  QFETCH(bool, byInit);
  // Names differ per data row, so the two rows never share roles or a database.
  const QString owner = unique(byInit ? "owner_init" : "owner_upgrade");
  const QString desks = unique(byInit ? "desks_init" : "desks_upgrade");
  const QString desk = unique(byInit ? "desk_init" : "desk_upgrade");
  std::optional<TestDatabase> test;
  DatabaseLocation location = adminLocation();
  // The desks' login owned the database, as offices set it up before there were rights.
  asAdmin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(desk));
  // Dropped first, so a role left by an earlier run under the same name brings no old grants.
  asAdmin(QStringLiteral("CREATE ROLE %1 LOGIN").arg(desk));
  if (byInit) {
    location.databaseName = unique("velmora_rights");
    // WITH (FORCE) ends other sessions on that database so the drop does not fail on a lingering
    // connection.
    asAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(location.databaseName));
    asAdmin(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(location.databaseName, desk));
    // init builds the register with the tables given to owner and the work rights given to desks.
    const CliResult init =
        runCli({QStringLiteral("--database"), location.display(), QStringLiteral("init"),
                QStringLiteral("--owner"), owner, QStringLiteral("--desks"), desks});
    QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    QVERIFY2(init.out.contains(QStringLiteral("rights: the tables belong to %1").arg(owner)),
             qPrintable(init.out));
  } else {
    // Tables made by the superuser, as every register was before, with lines in its log.
    test.emplace();
    location = test->location();
    // Handing the database to the desk login reproduces the older setup that upgrade-rights must
    // then correct.
    asAdmin(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(location.databaseName, desk));
    // A log line written before the upgrade makes sure the log already holds lines when ownership
    // moves.
    AuditLog(test->db()).record(AuditLog::kPersonAdded, QStringLiteral("1"));
    const CliResult upgrade =
        runCli({QStringLiteral("--database"), location.display(), QStringLiteral("upgrade-rights"),
                QStringLiteral("--owner"), owner, QStringLiteral("--desks"), desks});
    QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
  }
  // Only now does the desk login receive the desks role; everything below runs as that login.
  asAdmin(QStringLiteral("GRANT %1 TO %2").arg(desks, desk));

  DatabaseLocation deskLocation = location;
  deskLocation.user = desk;
  const QString connection = QStringLiteral("desk");
  {
    // Opening for writing brings nothing up to date that needs the owner.
    const QSqlDatabase db = Database::open(deskLocation, connection, Database::Missing::Refuse);
    // All three tables must belong to owner, including when the superuser first made them.
    for (const char* table : {"t_person", "t_log", "t_login_failure"})
      QCOMPARE(ownerOf(db, QString::fromLatin1(table)), owner);

    // The day's work, as the desks' role.
    Session::setAccount(QStringLiteral("clerk1"));
    qint64 id = 0;
    {
      // One transaction of inserts, an update, a removal and two lookup additions, each needing
      // rights the desks role must hold.
      Transaction transaction(db);
      id = PersonStore(db).insert(someone(QStringLiteral("张三"), QStringLiteral("X1")));
      PersonRecord changed = someone(QStringLiteral("张三丰"), QStringLiteral("X1"));
      QVERIFY(PersonStore(db).update(id, changed));
      const qint64 other =
          PersonStore(db).insert(someone(QStringLiteral("李四"), QStringLiteral("X2")));
      QVERIFY(PersonStore(db).remove(other));
      LookupStore(db, LookupTable::certificateTypes())
          .insert({QStringLiteral("再就业"), QString()});
      LookupStore(db, LookupTable::titles()).insert({QStringLiteral("技师")});
      transaction.commit();
    }
    QCOMPARE(CertificateIssuer(db).issue(id, QStringLiteral("X1"), QStringLiteral("再就业")),
             CertificateIssuer::Outcome::Issued);
    QCOMPARE(
        PersonImporter::importFile(db, Fixtures::path(QStringLiteral("persons-writeexcel.xls")))
            .imported,
        3);
    const AccountStore accounts(db);
    QCOMPARE(accounts.add(QStringLiteral("王五"), QStringLiteral("secret-one"), QDate(2007, 1, 1)),
             AccountStore::Added::Added);
    QCOMPARE(accounts.changePassword(QStringLiteral("王五"), QStringLiteral("secret-one"),
                                     QStringLiteral("secret-two")),
             AccountStore::PasswordChange::Changed);
    QCOMPARE(accounts.logIn(QStringLiteral("王五"), QStringLiteral("wrong"), QDate(2007, 1, 2)),
             AccountStore::Login::Refused);
    // Failed logins are counted, and forgotten again.
    Sql::exec(db,
              QStringLiteral("INSERT INTO t_login_failure(名称散列, 次数) VALUES('h', 1) ON "
                             "CONFLICT (名称散列) DO UPDATE SET 次数 = t_login_failure.次数 + 1"));
    Sql::exec(db, QStringLiteral("UPDATE t_login_failure SET 锁定至 = now() WHERE 名称散列 = 'h'"));
    Sql::exec(db, QStringLiteral("DELETE FROM t_login_failure WHERE 名称散列 = 'h'"));
    // The work above wrote at least ten log lines, and a chain written under the desks role
    // verifies unbroken.
    QVERIFY(AuditChain::verify(db).lines >= 10);
    QVERIFY(!AuditChain::verify(db).brokenAt);
  }
  Database::close(connection);

  // What a desk's own psql session cannot do to the log.
  const auto lines = [&] {
    const auto [code, said] = psql(location, desk, QStringLiteral("SELECT count(*) FROM t_log"));
    return code == 0 ? said.section(QLatin1Char('\n'), 2, 2).trimmed() : said;
  };
  const QString before = lines();
  QVERIFY2(before.toInt() >= 10, qPrintable(before));
  // Every statement must be refused with a permission error: editing or deleting lines, emptying
  // or dropping the table, disabling its triggers, adding a column, and creating any table.
  for (const char* statement :
       {"UPDATE t_log SET 内容 = '' WHERE 编号 = (SELECT max(编号) FROM t_log)",
        "DELETE FROM t_log WHERE 编号 = (SELECT max(编号) FROM t_log)", "TRUNCATE t_log",
        "DROP TABLE t_log", "ALTER TABLE t_log DISABLE TRIGGER ALL",
        "ALTER TABLE t_log ADD COLUMN x integer", "CREATE TABLE t_copy(a integer)"}) {
    const auto [code, said] = psql(location, desk, QString::fromUtf8(statement));
    QVERIFY2(code != 0, statement);
    QVERIFY2(said.contains(QStringLiteral("permission denied")) ||
                 said.contains(QStringLiteral("must be owner")),
             qPrintable(said));
  }
  // The desk login must not be able to switch to the owner role and gain its rights that way.
  const auto [code, said] = psql(location, desk, QStringLiteral("SET ROLE %1").arg(owner));
  QVERIFY2(code != 0, qPrintable(said));
  // The count is unchanged after all the refused attempts.
  QCOMPARE(lines(), before);
  // And adding a line by hand is seen: it does not carry the chain on.
  QCOMPARE(
      psql(location, desk,
           QStringLiteral("INSERT INTO t_log(时间, 账号, 操作) VALUES(now(), 'x', '删除人员')"))
          .first,
      0);
  {
    // A separate read-only connection at the superuser's location must report a break caused by
    // the hand-inserted line, which carries no hash.
    const QSqlDatabase admin = Database::open(
        location, QStringLiteral("check"), Database::Missing::Refuse, Database::Access::ReadOnly);
    QCOMPARE(AuditChain::verify(admin).brokenAt.has_value(), true);
  }
  // Closed after the scope above has released its handle to the connection.
  Database::close(QStringLiteral("check"));
}

QTEST_MAIN(ServerRightsTest)
#include "tst_serverrights.moc"
