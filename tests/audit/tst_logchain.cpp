/*
 * Tests that the audit log's lines form a hash chain, judged both by AuditChain::verify and by the
 * command-line check command. writeFive appends five lines through AuditLog and returns their 编号
 * in order. Each tamper case then alters the stored rows with raw SQL, and the reported break is
 * compared against an index into that list. Other tests seed hashless rows to see them counted as
 * unchained, and race two connections appending at once. On SQLite, a stale read transaction must
 * be refused rather than chain onto an older line. init sets the session account before every test
 * function.
 */
#include <QSqlQuery>
#include <QtTest>
#include <functional>
#include <thread>

#include "cli/CliRunner.h"
#include "data/AuditChain.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "support/TestDatabase.h"

namespace {

using Tamper = std::function<void(const QSqlDatabase&, const QList<qint64>&)>;

// PostgreSQL databases are handed to the CLI in their display form, file databases by their path.
QString databaseArgument(const TestDatabase& database) {
  return database.location().engine == DatabaseLocation::Engine::Postgres
             ? database.location().display()
             : database.location().path;
}

// Runs the CLI's check command against the same database the test holds open; callers read
// exitCode and out.
CliResult check(const TestDatabase& database) {
  return runCli(
      {QStringLiteral("--database"), databaseArgument(database), QStringLiteral("check")});
}

// Five lines as the program writes them; their 编号 in order.
QList<qint64> writeFive(const QSqlDatabase& db) {
  // The five lines differ in operation and details; the third goes through recordFor with a name
  // given explicitly.
  const AuditLog log(db);
  log.record(AuditLog::kPersonAdded, QStringLiteral("1"), QStringLiteral("人员姓名=张三"));
  log.record(AuditLog::kPersonChanged, QStringLiteral("1"), QStringLiteral("手机:  → 139"));
  log.recordFor(QStringLiteral("王五"), AuditLog::kLoginFailed, QStringLiteral("王五"));
  log.record(AuditLog::kIssued, QStringLiteral("1"), QStringLiteral("类型=再就业"));
  log.record(AuditLog::kPersonDeleted, QStringLiteral("1"), QStringLiteral("人员姓名=张三"));
  QList<qint64> ids;
  // Read back in 编号 order so index i of the returned list is the i-th line written; the tamper
  // rows and firstBroken refer to these indices.
  QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT 编号 FROM t_log ORDER BY 编号"));
  while (query.next()) ids << query.value(0).toLongLong();
  return ids;
}

// Callers append ':' to this message so that a 编号 such as 1 cannot also match a line reported as
// 12.
QString brokenAt(qint64 id) {
  return QStringLiteral("problem: the log's chain breaks at line %1 (编号)").arg(id);
}

}  // namespace

class LogChainTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void checkFindsTheChainIntact();
  void checkFindsTheFirstLineThatBreaksTheChain_data();
  void checkFindsTheFirstLineThatBreaksTheChain();
  void linesFromBeforeTheChainAreUnchainedNotBroken();
  void desksAppendingAtOnceChainOneAfterTheOther();
  void aTransactionThatReadTheLogEarlierCannotChainOntoAnOlderLine();
};

// Runs before each test function, so every test starts with clerk1 as the session account.
void LogChainTest::init() {
  Session::setAccount(QStringLiteral("clerk1"));
}

void LogChainTest::checkFindsTheChainIntact() {
  TestDatabase test;
  QCOMPARE(writeFive(test.db()).size(), 5);
  // The library verdict and the CLI below must agree: five lines, none unchained, no break.
  const AuditChain::Verdict verdict = AuditChain::verify(test.db());
  QCOMPARE(verdict.lines, 5);
  QCOMPARE(verdict.unchained, 0);
  QVERIFY(!verdict.brokenAt);
  const CliResult result = check(test);
  QCOMPARE(result.exitCode, 0);
  QVERIFY2(result.out.startsWith(QStringLiteral("log: 5 lines, the chain is intact\n")),
           qPrintable(result.out));
  // Anyone with the file can rewrite it: the chain shows it, and check says so.
  QCOMPARE(result.out.contains(QStringLiteral("anyone who can write the database file")),
           !TestDatabase::usingPostgres());
}

// Each row pairs a tamper, applied after the five lines are written, with the index of the first
// line verify must report as broken.
void LogChainTest::checkFindsTheFirstLineThatBreaksTheChain_data() {
  QTest::addColumn<Tamper>("tamper");
  QTest::addColumn<int>("firstBroken");  // index into the five lines
  // Editing a line's own details breaks it at that same line (index 1), since its stored hash no
  // longer matches its content.
  QTest::newRow("details edited") << Tamper([](const QSqlDatabase& db, const QList<qint64>& ids) {
    Sql::exec(db, QStringLiteral("UPDATE t_log SET 内容 = '手机:  → 138' WHERE 编号 = ?"),
              {ids[1]});
  }) << 1;
  QTest::newRow("account edited") << Tamper([](const QSqlDatabase& db, const QList<qint64>& ids) {
    Sql::exec(db, QStringLiteral("UPDATE t_log SET 账号 = 'clerk2' WHERE 编号 = ?"), {ids[3]});
  }) << 3;
  QTest::newRow("time edited") << Tamper([](const QSqlDatabase& db, const QList<qint64>& ids) {
    Sql::exec(db, QStringLiteral("UPDATE t_log SET 时间 = '2001-01-01 00:00:00' WHERE 编号 = ?"),
              {ids[0]});
  }) << 0;
  // Deleting the third line (index 2) leaves the fourth chained to a line that is gone, so the
  // break is expected at index 3, not 2.
  QTest::newRow("line removed") << Tamper([](const QSqlDatabase& db, const QList<qint64>& ids) {
    Sql::exec(db, QStringLiteral("DELETE FROM t_log WHERE 编号 = ?"), {ids[2]});
  }) << 3;
  // With the first line gone, the second line is the one whose link no longer holds, so the
  // expected index is 1.
  QTest::newRow("first line removed")
      << Tamper([](const QSqlDatabase& db, const QList<qint64>& ids) {
           Sql::exec(db, QStringLiteral("DELETE FROM t_log WHERE 编号 = ?"), {ids[0]});
         })
      << 1;
  // Two lines' 编号 exchanged: the lines stand in each other's place.
  QTest::newRow("lines reordered") << Tamper([](const QSqlDatabase& db, const QList<qint64>& ids) {
    // -1 is a temporary 编号, so the two rows never share a 编号 while ids[1] and ids[2] are
    // exchanged.
    Sql::exec(db, QStringLiteral("UPDATE t_log SET 编号 = -1 WHERE 编号 = ?"), {ids[1]});
    Sql::exec(db, QStringLiteral("UPDATE t_log SET 编号 = ? WHERE 编号 = ?"), {ids[1], ids[2]});
    Sql::exec(db, QStringLiteral("UPDATE t_log SET 编号 = ? WHERE 编号 = -1"), {ids[2]});
  }) << 1;
  // A nulled hash on the last line is reported as a break at index 4, not counted as an unchained
  // line.
  QTest::newRow("hash removed") << Tamper([](const QSqlDatabase& db, const QList<qint64>& ids) {
    Sql::exec(db, QStringLiteral("UPDATE t_log SET 散列 = NULL WHERE 编号 = ?"), {ids[4]});
  }) << 4;
  // A line rewritten with a hash made anew still breaks the link to the line after it.
  QTest::newRow("line rewritten with its hash")
      << Tamper([](const QSqlDatabase& db, const QList<qint64>& ids) {
           // previous is the stored hash of line index 1, so the forged hash links correctly onto
           // its predecessor and line index 2 itself verifies.
           const QString previous =
               Sql::scalar(db, QStringLiteral("SELECT 散列 FROM t_log WHERE 编号 = ?"), {ids[1]})
                   .toString();
           // On PostgreSQL the time is formatted with to_char into the same YYYY-MM-DD HH24:MI:SS
           // text the SQLite column holds, so the hash is computed over matching text.
           const AuditChain::Line line{
               ids[2],
               Sql::scalar(db,
                           Database::isPostgres(db)
                               ? QStringLiteral("SELECT to_char(时间, 'YYYY-MM-DD "
                                                "HH24:MI:SS') FROM t_log WHERE 编号 = ?")
                               : QStringLiteral("SELECT 时间 FROM t_log WHERE 编号 = ?"),
                           {ids[2]}),
               QStringLiteral("nobody"),
               AuditLog::kLoginFailed,
               QStringLiteral("nobody"),
               QString("")};
           // Account and record are rewritten to match the forged Line; the break can then only
           // appear at the next line, index 3.
           Sql::exec(db,
                     QStringLiteral("UPDATE t_log SET 账号 = 'nobody', 记录 = 'nobody', 散列 = ? "
                                    "WHERE 编号 = ?"),
                     {AuditChain::hashOf(previous, line), ids[2]});
         })
      << 3;
}

void LogChainTest::checkFindsTheFirstLineThatBreaksTheChain() {
  QFETCH(Tamper, tamper);
  QFETCH(int, firstBroken);
  TestDatabase test;
  const QList<qint64> ids = writeFive(test.db());
  // check must pass before tampering, so the later failure is due to the tamper alone.
  QCOMPARE(check(test).exitCode, 0);
  tamper(test.db(), ids);
  const AuditChain::Verdict verdict = AuditChain::verify(test.db());
  QVERIFY(verdict.brokenAt);
  QCOMPARE(*verdict.brokenAt, ids[firstBroken]);
  const CliResult result = check(test);
  QCOMPARE(result.exitCode, 1);
  QVERIFY2(result.out.contains(brokenAt(ids[firstBroken]) + QLatin1Char(':')),
           qPrintable(result.out));
  // Exactly one problem is printed: the first line that breaks the chain.
  QCOMPARE(result.out.count(QStringLiteral("problem: ")), 1);
}

// Lines of a register from before the chain have no hash; they are told apart, not counted as
// a break, and the chain starts with the first line written since.
void LogChainTest::linesFromBeforeTheChainAreUnchainedNotBroken() {
  TestDatabase test;
  const QSqlDatabase db = test.db();
  // Two rows inserted directly, with no 散列, stand for lines written before chaining, ahead of the
  // five chained lines.
  for (int i = 0; i < 2; ++i)
    Sql::exec(db, QStringLiteral("INSERT INTO t_log(时间, 账号, 操作, 记录, 内容) VALUES("
                                 "'2020-01-02 03:04:05', 'old', '添加人员', '7', '')"));
  writeFive(db);
  const AuditChain::Verdict verdict = AuditChain::verify(db);
  // All seven count as lines and the two hashless ones as unchained; the first chained line after
  // them is not a break.
  QCOMPARE(verdict.lines, 7);
  QCOMPARE(verdict.unchained, 2);
  QVERIFY(!verdict.brokenAt);
  const CliResult result = check(test);
  QCOMPARE(result.exitCode, 0);
  QVERIFY2(result.out.contains(QStringLiteral(
               "note: the first 2 log lines were written before lines were chained and cannot "
               "be verified\n")),
           qPrintable(result.out));
}

// Two desks write a line at the same moment: the second waits for the first to commit and
// chains onto its line, never onto the line both saw before.
void LogChainTest::desksAppendingAtOnceChainOneAfterTheOther() {
  TestDatabase test;
  const QSqlDatabase first = test.db();
  writeFive(first);
  // started lets the main thread wait until the other desk's connection is open before committing.
  std::atomic<bool> started{false};
  QString failure;
  {
    // The first desk's line stays uncommitted while the other thread tries to append, which forces
    // the two appends to contend.
    Transaction transaction(first);
    AuditLog(first).record(AuditLog::kPersonAdded, QStringLiteral("2"));
    std::thread other([&] {
      const QString name = QStringLiteral("other desk");
      try {
        // The other desk opens its own named connection inside the thread, since a Qt SQL
        // connection is meant for the thread that made it.
        const QSqlDatabase second =
            Database::open(test.location(), name, Database::Missing::Refuse);
        started = true;
        AuditLog(second).recordFor(QStringLiteral("clerk2"), AuditLog::kPersonAdded,
                                   QStringLiteral("3"));
      } catch (const DatabaseError& error) {
        // The error is carried out through failure rather than thrown across the thread; it is
        // checked empty after join.
        failure = error.message();
      }
      // Closed whether or not the append threw, after second has gone out of scope.
      Database::close(name);
    });
    // The long timeout only waits for the connection to open, not for the other desk's append to
    // finish.
    QTRY_VERIFY_WITH_TIMEOUT(started, 120000);
    if (TestDatabase::usingPostgres()) {
      // Seen waiting for the log's lock before the first desk commits.
      QTRY_VERIFY_WITH_TIMEOUT(
          Sql::scalar(first, QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = "
                                            "'advisory' AND NOT granted"))
                  .toInt() == 1,
          120000);
    }
    // Committing lets the waiting desk's append go ahead, so it must chain onto the line just
    // committed.
    transaction.commit();
    other.join();
  }
  QCOMPARE(failure, QString());
  // Seven lines, unbroken, and the last 记录 is 3, which shows the other desk's line came after the
  // first desk's.
  const AuditChain::Verdict verdict = AuditChain::verify(first);
  QCOMPARE(verdict.lines, 7);
  // On failure, the message shows the 编号 where the chain broke.
  QVERIFY2(!verdict.brokenAt, qPrintable(QString::number(verdict.brokenAt.value_or(0))));
  QCOMPARE(Sql::scalar(first, QStringLiteral("SELECT 记录 FROM t_log ORDER BY 编号 DESC LIMIT 1"))
               .toString(),
           QStringLiteral("3"));
}

// SQLite: a transaction begun without the write lock that read the register before another
// desk added a line is refused at its own line, rather than chaining onto the older last line.
void LogChainTest::aTransactionThatReadTheLogEarlierCannotChainOntoAnOlderLine() {
  if (TestDatabase::usingPostgres()) QSKIP("statements of a PostgreSQL transaction see commits");
  TestDatabase test;
  const QSqlDatabase first = test.db();
  writeFive(first);
  const QSqlDatabase second = test.openSecond(QStringLiteral("second"));
  // A bare BEGIN takes no write lock; the count below has this transaction read the log while it
  // holds five lines.
  Sql::exec(first, QStringLiteral("BEGIN"));
  QCOMPARE(Sql::scalar(first, QStringLiteral("SELECT count(*) FROM t_log")).toInt(), 5);
  // Another connection appends a sixth line outside first's transaction.
  AuditLog(second).record(AuditLog::kPersonAdded, QStringLiteral("2"));
  // Appending from the transaction that read five lines must throw rather than chain onto the
  // fifth line.
  QVERIFY_THROWS_EXCEPTION(DatabaseError,
                           AuditLog(first).record(AuditLog::kPersonAdded, QStringLiteral("3")));
  // Rolled back, so verify sees six lines and an intact chain.
  Sql::exec(first, QStringLiteral("ROLLBACK"));
  const AuditChain::Verdict verdict = AuditChain::verify(first);
  QCOMPARE(verdict.lines, 6);
  QVERIFY(!verdict.brokenAt);
}

QTEST_MAIN(LogChainTest)
#include "tst_logchain.moc"
