#include <QProcess>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/KeyReader.h"
#include "data/KeysetTableModel.h"
#include "data/SqlQuery.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

namespace {

// The test cluster's control script (scripts/with-test-postgres).
bool server(const QString& action) {
  QProcess control;
  control.setStandardOutputFile(QProcess::nullDevice());
  control.start(qEnvironmentVariable("VELMORA_TEST_PG_SERVER"), {action});
  return control.waitForFinished(120000) && control.exitStatus() == QProcess::NormalExit &&
         control.exitCode() == 0;
}

QDate firstDay() {
  return {2006, 1, 1};
}

QVector<KeysetTableModel::Column> columns() {
  return {{QStringLiteral("编号"), QStringLiteral("编号")},
          {QStringLiteral("人员姓名"), QStringLiteral("人员姓名")}};
}

QList<qint64> keysOf(const QSqlDatabase& db, const QString& where, const QVariantList& values) {
  QList<qint64> keys;
  QSqlQuery query = Sql::exec(
      db, QStringLiteral("SELECT 编号 FROM t_person WHERE %1 ORDER BY 编号").arg(where), values);
  while (query.next()) keys << query.value(0).toLongLong();
  return keys;
}

QList<qint64> keysOf(const KeysetTableModel& model) {
  QList<qint64> keys;
  for (int row = 0; row < model.rowCount(); ++row) keys << model.keyAt(row).toLongLong();
  return keys;
}

// Ends a wait the test cannot end otherwise: when `done` has not come within a generous while,
// the proxy is cut, so that whatever waits on it fails instead of hanging.
class Watchdog {
 public:
  explicit Watchdog(TcpProxy& proxy)
      : thread_([this, &proxy] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
            fired_ = true;
            lock.unlock();
            proxy.cut();
          }
        }) {}
  // Whether the proxy had to be cut.
  bool done() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      ended_.notify_all();
    }
    thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace

// The connection a query window reads a large search on beside its own, against a real server
// that restarts, ends sessions, and stops answering.
class KeyReaderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void aLostSideSessionIsOpenedAgainOnce_data();
  void aLostSideSessionIsOpenedAgainOnce();
  void stoppingNeverWaitsForAServerThatStoppedAnswering_data();
  void stoppingNeverWaitsForAServerThatStoppedAnswering();
  void aStopWhileTheStatementIsPreparedIsNotLost_data();
  void aStopWhileTheStatementIsPreparedIsNotLost();
  void aLateStatementErrorIsReportedAndNotRunAgain_data();
  void aLateStatementErrorIsReportedAndNotRunAgain();
  void aFirstPartThatDoesNotBeginTheAnswerEndsWithTheExactAnswer_data();
  void aFirstPartThatDoesNotBeginTheAnswerEndsWithTheExactAnswer();

 private:
  static constexpr int kProbeKeys = 2000;
  static constexpr int kPersons = kProbeKeys + 500;
  static void addWays();
  static void addUpstreams();
  static void fill(const QSqlDatabase& db, int count, int step);
  // The test's database reached over the socket or over TCP, or through a proxy on 127.0.0.1.
  DatabaseLocation over(const QString& way, const TestDatabase& test) const;
  QSqlDatabase openDesk(const DatabaseLocation& location);
  void cancelSleepers();
  QStringList desks_;
  std::unique_ptr<TestDatabase> test_;
};

void KeyReaderTest::initTestCase() {
  if (!TestDatabase::usingPostgres() || qEnvironmentVariableIsEmpty("VELMORA_TEST_POSTGRES_TCP") ||
      qEnvironmentVariableIsEmpty("VELMORA_TEST_PG_SERVER"))
    QSKIP("needs the throwaway PostgreSQL cluster of scripts/with-test-postgres");
}

void KeyReaderTest::cleanup() {
  server(QStringLiteral("start"));  // a failed case must not leave the cluster down
  if (test_) cancelSleepers();
  for (const QString& name : std::as_const(desks_)) Database::close(name);
  desks_.clear();
  test_.reset();
}

void KeyReaderTest::addWays() {
  QTest::addColumn<QString>("way");
  QTest::newRow("server over its socket") << QStringLiteral("socket");
  QTest::newRow("server over TCP") << QStringLiteral("tcp");
}

void KeyReaderTest::addUpstreams() {
  QTest::addColumn<QString>("upstream");
  QTest::newRow("proxy to the server's socket") << QStringLiteral("socket");
  QTest::newRow("proxy to the server's TCP port") << QStringLiteral("tcp");
}

void KeyReaderTest::fill(const QSqlDatabase& db, int count, int step) {
  // Ten persons registered a day, in key order; every second one holds a certificate.
  Sql::exec(db,
            QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 是否办理, 登记时间) "
                           "SELECT i * ?, '人' || i, i % 2 = 0, ?::date + i / 10 "
                           "FROM generate_series(1, ?) AS i"),
            {step, firstDay(), count});
}

DatabaseLocation KeyReaderTest::over(const QString& way, const TestDatabase& test) const {
  DatabaseLocation location = test.location();
  const auto socket = DatabaseLocation::parse(qEnvironmentVariable("VELMORA_TEST_POSTGRES"));
  const auto tcp = DatabaseLocation::parse(qEnvironmentVariable("VELMORA_TEST_POSTGRES_TCP"));
  const DatabaseLocation& chosen = way == QLatin1String("tcp") ? *tcp : *socket;
  location.host = chosen.host;
  location.port = chosen.port;
  return location;
}

QSqlDatabase KeyReaderTest::openDesk(const DatabaseLocation& location) {
  const QString name = QStringLiteral("desk-%1").arg(desks_.size());
  desks_ << name;
  return Database::open(location, name);
}

void KeyReaderTest::cancelSleepers() {
  try {
    Sql::exec(test_->db(),
              QStringLiteral("SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE "
                             "datname = current_database() AND state = 'active' AND "
                             "pid <> pg_backend_pid()"));
  } catch (const DatabaseError&) {
  }
}

// The server ends the session the window keeps beside its own (a restart, an administrator,
// an idle timeout): the next search opens a new one and works, as the window's own
// connection does.
void KeyReaderTest::aLostSideSessionIsOpenedAgainOnce_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("restart");
  for (const QString& way : {QStringLiteral("socket"), QStringLiteral("tcp")}) {
    QTest::addRow("%s, an administrator ends it", qPrintable(way)) << way << false;
    QTest::addRow("%s, the server restarts", qPrintable(way)) << way << true;
  }
}

void KeyReaderTest::aLostSideSessionIsOpenedAgainOnce() {
  QFETCH(QString, way);
  QFETCH(bool, restart);
  test_ = std::make_unique<TestDatabase>();
  fill(test_->db(), kPersons, 1);
  const QSqlDatabase desk = openDesk(over(way, *test_));
  KeysetTableModel model;
  model.setDatabase(desk);
  model.setProbeKeys(kProbeKeys);
  model.setPatience(std::chrono::minutes(2));  // the whole answer at once
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(),
                  QStringLiteral("是否办理 = ?"), {true});
  model.refresh();
  QVERIFY(model.complete());
  QCOMPARE(model.rowCount(), kPersons / 2);

  if (restart) {
    QVERIFY(server(QStringLiteral("stop")));
    QVERIFY(server(QStringLiteral("start")));
    // The window's own connection notices first, as after any restart.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, model.refresh());
    try {
      test_->count(QStringLiteral("t_person"));
    } catch (const DatabaseError&) {
    }
  } else {
    const QVariant deskPid = Sql::scalar(desk, QStringLiteral("SELECT pg_backend_pid()"));
    const QVariant ownPid = Sql::scalar(test_->db(), QStringLiteral("SELECT pg_backend_pid()"));
    const QSqlDatabase admin = test_->openSecond(QStringLiteral("admin"));
    QCOMPARE(Sql::scalar(admin,
                         QStringLiteral("SELECT count(pg_terminate_backend(pid, 60000)) FROM "
                                        "pg_stat_activity WHERE datname = current_database() AND "
                                        "pid NOT IN (pg_backend_pid(), ?, ?)"),
                         {deskPid, ownPid})
                 .toInt(),
             1);
  }
  try {
    model.refresh();
  } catch (const DatabaseError& error) {
    QFAIL(qPrintable(error.message()));
  }
  QVERIFY(model.complete());
  QCOMPARE(model.rowCount(), kPersons / 2);
  QVERIFY(!model.failure());

  // A search whose first part is shown before the rest, after the session was ended again.
  model.setPatience(std::chrono::milliseconds(0));
  const QSqlDatabase admin = test_->openSecond(QStringLiteral("admin2"));
  Sql::exec(admin,
            QStringLiteral("SELECT pg_terminate_backend(pid, 60000) FROM pg_stat_activity WHERE "
                           "datname = current_database() AND pid NOT IN (pg_backend_pid(), ?, ?)"),
            {Sql::scalar(desk, QStringLiteral("SELECT pg_backend_pid()")),
             Sql::scalar(test_->db(), QStringLiteral("SELECT pg_backend_pid()"))});
  model.refresh();
  QTRY_VERIFY_WITH_TIMEOUT(model.complete(), 60000);
  QVERIFY(!model.failure());
  QCOMPARE(model.rowCount(), kPersons / 2);
}

// The server stops answering (a cable pulled) while a search is read beside the window: a
// new search and closing the window go on at once, without waiting for the network.
void KeyReaderTest::stoppingNeverWaitsForAServerThatStoppedAnswering_data() {
  addUpstreams();
}

void KeyReaderTest::stoppingNeverWaitsForAServerThatStoppedAnswering() {
  QFETCH(QString, upstream);
  test_ = std::make_unique<TestDatabase>();
  fill(test_->db(), kPersons, 1);
  const DatabaseLocation direct = over(upstream, *test_);
  TcpProxy proxy(direct.host, direct.port);
  DatabaseLocation through = direct;
  through.host = QStringLiteral("127.0.0.1");
  through.port = proxy.port();
  const QSqlDatabase desk = openDesk(through);
  auto model = std::make_unique<KeysetTableModel>();
  model->setDatabase(desk);
  model->setProbeKeys(kProbeKeys);
  model->setPatience(std::chrono::milliseconds(0));
  // The persons past the first keys take long to look at: the read beside runs on long after
  // the first ones are shown.
  model->setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(),
                   QStringLiteral("是否办理 = ? AND (编号 <= ? OR pg_sleep(1) IS NOT NULL)"),
                   {true, kProbeKeys});
  model->refresh();
  QVERIFY(!model->complete());
  QCOMPARE(model->rowCount(), kProbeKeys / 2);
  QTRY_COMPARE_WITH_TIMEOUT(
      test_->count(QStringLiteral("pg_stat_activity WHERE wait_event = 'PgSleep'")), 1, 60000);

  proxy.freeze();
  Watchdog watchdog(proxy);
  model->clear();  // as a new search, or a window that failed, stops the read
  model.reset();   // the window closes
  QVERIFY2(!watchdog.done(), "the window waited for a server that does not answer");
  proxy.release();
}

// A stop that comes while the server prepares the statement, when there is nothing to cancel
// yet: the statement is not run.
void KeyReaderTest::aStopWhileTheStatementIsPreparedIsNotLost_data() {
  addUpstreams();
}

void KeyReaderTest::aStopWhileTheStatementIsPreparedIsNotLost() {
  QFETCH(QString, upstream);
  test_ = std::make_unique<TestDatabase>();
  fill(test_->db(), 10, 1);
  const DatabaseLocation direct = over(upstream, *test_);
  TcpProxy proxy(direct.host, direct.port);
  DatabaseLocation through = direct;
  through.host = QStringLiteral("127.0.0.1");
  through.port = proxy.port();
  const QSqlDatabase desk = openDesk(through);
  QObject context;
  {
    KeyReader reader;
    // Whatever ran is ended before the reader closes, even when the case fails.
    const auto endSleepers = qScopeGuard([this] { cancelSleepers(); });
    // The first read opens the reader's session, which the next one uses.
    auto first = reader.start(desk, QStringLiteral("SELECT 编号 FROM t_person"), {}, &context,
                              [](const KeyRead::Result&) {});
    QVERIFY(first->waitFor(std::chrono::minutes(1)));
    QCOMPARE(first->result().keys.size(), 10);

    proxy.holdReplies();
    const QString slow =
        QStringLiteral("SELECT 编号 FROM t_person WHERE 编号 = ? AND pg_sleep(600) IS NOT NULL");
    auto read = reader.start(desk, slow, {1}, &context, [](const KeyRead::Result&) {});
    // The server has prepared it; its answer is still on the way.
    QTRY_COMPARE_WITH_TIMEOUT(
        test_->count(QStringLiteral("pg_stat_activity WHERE state = 'idle' AND query LIKE "
                                    "'%pg_sleep(600)%' AND pid <> pg_backend_pid()")),
        1, 60000);
    read->stop();
    proxy.release();
    QTRY_VERIFY_WITH_TIMEOUT(read->waitFor(std::chrono::milliseconds(0)), 60000);
    QCOMPARE(test_->count(QStringLiteral("pg_stat_activity WHERE wait_event = 'PgSleep'")), 0);
  }
}

// The read beside the window fails late on a genuine error of its statement: the search
// reports it, and does not run the whole statement again on the window's connection.
void KeyReaderTest::aLateStatementErrorIsReportedAndNotRunAgain_data() {
  addWays();
}

void KeyReaderTest::aLateStatementErrorIsReportedAndNotRunAgain() {
  QFETCH(QString, way);
  test_ = std::make_unique<TestDatabase>();
  fill(test_->db(), kPersons, 1);
  const QSqlDatabase db = test_->db();
  Sql::exec(db, QStringLiteral("DROP SEQUENCE IF EXISTS late_failures"));
  Sql::exec(db, QStringLiteral("CREATE SEQUENCE late_failures"));
  Sql::exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION late_failure(k bigint) RETURNS boolean "
                               "LANGUAGE plpgsql AS $$ BEGIN PERFORM nextval('late_failures'); "
                               "RAISE EXCEPTION 'no answer for %', k; END $$"));
  const QSqlDatabase desk = openDesk(over(way, *test_));
  KeysetTableModel model;
  model.setDatabase(desk);
  model.setProbeKeys(kProbeKeys);
  model.setPatience(std::chrono::milliseconds(0));
  QSignalSpy completed(&model, &KeysetTableModel::completed);
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(),
                  QStringLiteral("是否办理 = ? AND (编号 <= ? OR late_failure(编号))"),
                  {true, kProbeKeys});
  model.refresh();
  QVERIFY(!model.complete());
  QCOMPARE(model.rowCount(), kProbeKeys / 2);
  QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 60000);
  const QString failure = completed.first().first().toString();
  QVERIFY2(failure.contains(QStringLiteral("no answer for %1").arg(kProbeKeys + 2)),
           qPrintable(failure));
  QVERIFY(model.failure());
  QCOMPARE(model.failure()->kind(), DatabaseError::Kind::Other);
  QCOMPARE(model.rowCount(), 0);
  QVERIFY(model.complete());
  // Run once, beside the window.
  QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT last_value FROM late_failures")).toInt(), 1);
}

// Another desk registers a matching person in a run of keys the first part passed over,
// after the first part was shown and before the whole answer is read: the grid ends with the
// whole answer, exactly.
void KeyReaderTest::aFirstPartThatDoesNotBeginTheAnswerEndsWithTheExactAnswer_data() {
  addUpstreams();
}

void KeyReaderTest::aFirstPartThatDoesNotBeginTheAnswerEndsWithTheExactAnswer() {
  QFETCH(QString, upstream);
  test_ = std::make_unique<TestDatabase>();
  const int persons = kProbeKeys * 2 + 500;
  fill(test_->db(), persons, 3);  // keys with gaps: 3, 6, 9, ...
  const DatabaseLocation direct = over(upstream, *test_);
  TcpProxy proxy(direct.host, direct.port);
  DatabaseLocation through = direct;
  through.host = QStringLiteral("127.0.0.1");
  through.port = proxy.port();
  const QSqlDatabase desk = openDesk(through);  // the proxy's connection 0
  const QDate from = firstDay().addDays(kProbeKeys / 10);
  const QDate to = firstDay().addDays(persons / 10);
  const QString where = QStringLiteral("是否办理 = ? AND 登记时间 >= ? AND 登记时间 <= ?");
  const QVariantList values{true, from, to};

  KeysetTableModel model;
  model.setDatabase(desk);
  model.setProbeKeys(kProbeKeys);
  model.setPatience(std::chrono::milliseconds(0));
  QSignalSpy completed(&model, &KeysetTableModel::completed);
  const auto search = [&] {
    model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(), where, values);
    model.setRegisteredWithin(from, to);
    model.refresh();
  };
  search();  // opens the session beside the window: the proxy's connection 1
  QTRY_VERIFY_WITH_TIMEOUT(model.complete(), 60000);
  QCOMPARE(keysOf(model), keysOf(desk, where, values));
  completed.clear();

  // The whole answer is read only once the other desk's person is in.
  proxy.holdReplies(1);
  search();
  QVERIFY(!model.complete());
  const QList<qint64> firstPart = keysOf(model);
  QVERIFY(!firstPart.isEmpty());
  QVERIFY(firstPart.first() > 1024);  // the first run of keys holds no one of those days
  Sql::exec(test_->db(),
            QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 是否办理, 登记时间) "
                           "VALUES(1, '后来的人', ?, ?)"),
            {true, to});
  proxy.release();
  QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 60000);
  QCOMPARE(completed.last().first().toString(), QString());
  const QList<qint64> expected = keysOf(test_->db(), where, values);
  QCOMPARE(expected.first(), 1);
  QCOMPARE(keysOf(model), expected);
  QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("后来的人"));
  QCOMPARE(model.data(model.index(model.rowCount() - 1, 0)).toString(),
           QString::number(expected.last()));
}

QTEST_GUILESS_MAIN(KeyReaderTest)
#include "tst_keyreader.moc"
