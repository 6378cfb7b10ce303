#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <numeric>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "desks/OtherDesk.h"
#include "issuing/CertificateIssuer.h"
#include "issuing/FrmManage.h"
#include "issuing/IssuingWindows.h"
#include "issuing/PostgresIssue.h"
#include "persons/PersonPanel.h"
#include "shell/Messages.h"
#include "shell/WindowRegistry.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

namespace {

// The test cluster's control script (scripts/with-test-postgres).
bool server(const QString& action) {
  QProcess control;
  control.setStandardOutputFile(QProcess::nullDevice());
  control.start(qEnvironmentVariable("VELMORA_TEST_PG_SERVER"), {action});
  return control.waitForFinished(Patience::kHangMilliseconds) &&
         control.exitStatus() == QProcess::NormalExit && control.exitCode() == 0;
}

void addPerson(const QSqlDatabase& db, int id, const QString& idNumber) {
  Sql::exec(
      db,
      QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 证件号码, 是否办理) VALUES(?, ?, ?, ?)"),
      {id, QStringLiteral("张三"), idNumber, false});
}

QStringList favours(const QSqlDatabase& db) {
  QStringList rows;
  QSqlQuery query =
      Sql::exec(db, QStringLiteral("SELECT 人员编号 FROM t_favour ORDER BY 人员编号"));
  while (query.next()) rows << query.value(0).toString();
  return rows;
}

// The issuing window, driven as the clerk does.
struct Desk {
  FrmManage* window = WindowRegistry::show<FrmManage>();
  QLineEdit* idBox = child<QLineEdit>(window, QStringLiteral("txtBookIDReturn"));
  QComboBox* types = child<QComboBox>(window, QStringLiteral("Combo2"));
  QPushButton* save = child<QPushButton>(window, QStringLiteral("cmdReturn"));
  PersonPanel* panel = child<PersonPanel>(window, QStringLiteral("Frame1"));

  void lookUp(const QString& number) {
    idBox->clear();
    QTest::keyClicks(idBox, number);
    QTest::keyClick(idBox, Qt::Key_Return);
  }
  void issue(const QString& number) {
    lookUp(number);
    types->setEditText(QStringLiteral("创业优惠证"));
    QTest::mouseClick(save, Qt::LeftButton);
  }
};

bool saysUnreachable(const Messages::Shown& shown) {
  return shown.title == QStringLiteral("错误") && shown.icon == Messages::Icon::Critical &&
         shown.text.startsWith(QStringLiteral("无法连接数据库"));
}

}  // namespace

// The server of a shared database stops or restarts while the windows are open.
class ServerRestartTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void whileTheServerIsDownActionsSaySoAndWorkAgainAfter();
  void aRestartBetweenActionsIsNoticedOnceThenWorks();
  void aTransactionCutOffWritesNothingAndTheNextOneWorks();
  void aTerminatedSessionIsNoticedOnceThenWorks();
  void aSessionEndedInTheMiddleOfAnIssueWritesNothingAndTheNextWorks();
  void sessionsEndedUnderAWorkingDeskComeBack();
  void desksIssuingThroughARestartAllWorkAfter();

 private:
  std::unique_ptr<TestDatabase> test_;
  std::unique_ptr<ScriptedMessages> messages_;
};

void ServerRestartTest::initTestCase() {
  if (!TestDatabase::usingPostgres() || qEnvironmentVariableIsEmpty("VELMORA_TEST_PG_SERVER"))
    QSKIP("needs the throwaway PostgreSQL cluster of scripts/with-test-postgres");
  // Desks reach a shared server over the network; a lost TCP session shows differently from
  // a lost local socket.
  if (!qEnvironmentVariableIsEmpty("VELMORA_TEST_POSTGRES_TCP"))
    qputenv("VELMORA_TEST_POSTGRES", qgetenv("VELMORA_TEST_POSTGRES_TCP"));
  registerIssuingWindows();
}

void ServerRestartTest::init() {
  test_ = std::make_unique<TestDatabase>();
  messages_ = std::make_unique<ScriptedMessages>();
  Sql::exec(test_->db(),
            QStringLiteral("INSERT INTO t_type(编号, 类型名称, 类型简介) VALUES(3, ?, '')"),
            {QStringLiteral("创业优惠证")});
  addPerson(test_->db(), 1, QStringLiteral("X1"));
  addPerson(test_->db(), 2, QStringLiteral("X2"));
}

void ServerRestartTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
  messages_.reset();
  server(QStringLiteral("start"));  // a failed case must not leave the cluster down
  test_.reset();
}

void ServerRestartTest::whileTheServerIsDownActionsSaySoAndWorkAgainAfter() {
  Desk desk;
  desk.issue(QStringLiteral("X1"));
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("操作成功!")});
  messages_->clear();

  QVERIFY(server(QStringLiteral("stop")));
  for (int attempt = 0; attempt < 2; ++attempt) {
    desk.lookUp(QStringLiteral("X2"));
    QCOMPARE(messages_->log().size(), 1);
    QVERIFY2(saysUnreachable(messages_->last()), qPrintable(messages_->last().text));
    messages_->clear();
  }

  QVERIFY(server(QStringLiteral("start")));
  desk.issue(QStringLiteral("X2"));
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("操作成功!")});
  QCOMPARE(favours(test_->db()), (QStringList{"X1", "X2"}));
}

void ServerRestartTest::aRestartBetweenActionsIsNoticedOnceThenWorks() {
  Desk desk;
  desk.lookUp(QStringLiteral("X1"));
  QVERIFY(server(QStringLiteral("stop")));
  QVERIFY(server(QStringLiteral("start")));
  // The old session is gone; the first statement learns it, the next runs on a new one.
  desk.lookUp(QStringLiteral("X2"));
  QCOMPARE(messages_->log().size(), 1);
  QVERIFY2(saysUnreachable(messages_->last()), qPrintable(messages_->last().text));
  messages_->clear();
  desk.issue(QStringLiteral("X2"));
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("操作成功!")});
  QCOMPARE(desk.panel->txtId->text(), QStringLiteral("X2"));
  QCOMPARE(favours(test_->db()), QStringList{"X2"});
}

void ServerRestartTest::aTransactionCutOffWritesNothingAndTheNextOneWorks() {
  const QSqlDatabase db = test_->db();
  {
    Transaction outer(db);
    Transaction inner(db);
    Sql::exec(db, QStringLiteral("UPDATE t_person SET 人员姓名 = ?"), {QStringLiteral("改了")});
    QVERIFY(server(QStringLiteral("stop")));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, inner.commit());
  }
  QVERIFY(!Transaction::isOpenOn(db));
  QVERIFY(server(QStringLiteral("start")));
  // A guard depth left behind would make this a savepoint outside any transaction.
  Desk desk;
  desk.issue(QStringLiteral("X2"));
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("操作成功!")});
  QCOMPARE(favours(db), QStringList{"X2"});
  QCOMPARE(test_->count(QStringLiteral("t_person WHERE 人员姓名 = '张三'")), 2);
}

// An administrator ends the desk's session (or the server drops it) between two actions,
// again and again: each time the first action after it may say so, the next one works.
void ServerRestartTest::aTerminatedSessionIsNoticedOnceThenWorks() {
  const QSqlDatabase admin = test_->openSecond(QStringLiteral("admin"));
  Desk desk;
  for (int round = 0; round < 9; ++round) {
    desk.lookUp(QStringLiteral("X1"));
    messages_->clear();
    Sql::exec(admin, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE application_name = 'velmora' AND pid <> "
                                    "pg_backend_pid() AND datname = current_database()"));
    // Issuing runs a transaction on the dropped session.
    desk.issue(QStringLiteral("X2"));
    QVERIFY(messages_->log().size() <= 1);
    messages_->clear();
    desk.lookUp(QStringLiteral("X2"));
    QVERIFY2(messages_->log().isEmpty(), qPrintable(messages_->texts().join(u'|')));
    QCOMPARE(desk.panel->txtId->text(), QStringLiteral("X2"));
  }
}

// The session ends after the issue's BEGIN, so the issue's own statement is the one that
// finds it gone: nothing is written, and the next issue reconnects and works.
void ServerRestartTest::aSessionEndedInTheMiddleOfAnIssueWritesNothingAndTheNextWorks() {
  const QSqlDatabase db = test_->db();
  const QSqlDatabase admin = test_->openSecond(QStringLiteral("admin"));
  const int backend = Sql::scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
  {
    Transaction transaction(db);
    // Waits until the session is gone.
    Sql::exec(admin, QStringLiteral("SELECT pg_terminate_backend(?, 10000)"), {backend});
    PostgresIssue::Record record;
    record.personId = 1;
    record.idNumber = QStringLiteral("X1");
    record.typeName = QStringLiteral("创业优惠证");
    record.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    try {
      PostgresIssue(db).write(record);
      QFAIL("the issue ran on an ended session");
    } catch (const DatabaseError& error) {
      QCOMPARE(error.kind(), DatabaseError::Kind::ConnectionLost);
    }
  }
  QCOMPARE(CertificateIssuer(db).issue(1, QStringLiteral("X1"), QStringLiteral("创业优惠证")),
           CertificateIssuer::Outcome::Issued);
  QCOMPARE(favours(db), QStringList{"X1"});
}

// Sessions are ended again and again while a desk issues without pause: whatever statement
// each end cuts off, the desk works again on its next action once they stop.
void ServerRestartTest::sessionsEndedUnderAWorkingDeskComeBack() {
  const QSqlDatabase db = test_->db();
  for (int id = 3; id <= 400; ++id) addPerson(db, id, QStringLiteral("X%1").arg(id));
  std::atomic<bool> stop = false;
  const DatabaseLocation location = test_->location();
  QThread* killer = QThread::create([&] {
    const QString name = QStringLiteral("killer");
    {
      QSqlDatabase admin = Database::open(location, name, Database::Missing::Refuse);
      while (!stop) {
        Sql::exec(admin, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                        "WHERE application_name = 'velmora' AND pid <> "
                                        "pg_backend_pid() AND datname = current_database()"));
        QThread::msleep(QRandomGenerator::global()->bounded(5, 40));
      }
    }
    Database::close(name);
  });
  killer->start();
  const CertificateIssuer issuer(db);
  QStringList failures;
  QElapsedTimer clock;
  clock.start();
  for (int id = 3; id <= 400 && clock.elapsed() < 4000; ++id) {
    try {
      const QString number = QStringLiteral("X%1").arg(id);
      if (issuer.lookUp(number)) issuer.issue(id, number, QStringLiteral("创业优惠证"));
    } catch (const DatabaseError& error) {
      failures << error.message();
    }
  }
  stop = true;
  killer->wait();
  delete killer;
  QVERIFY(!failures.isEmpty());
  QStringList after;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      issuer.lookUp(QStringLiteral("X1"));
    } catch (const DatabaseError& error) {
      after << error.message();
    }
  }
  QVERIFY2(after.size() <= 1, qPrintable(after.join(u'|')));
  QVERIFY(issuer.lookUp(QStringLiteral("X1")).has_value());
  failures.removeDuplicates();
  qInfo("%s", qPrintable(failures.join(u'|')));
}

// Eight desks issue the same certificates without pause while the server restarts under
// them: each comes back by itself on its next action, and nothing is issued twice or half.
void ServerRestartTest::desksIssuingThroughARestartAllWorkAfter() {
  const QSqlDatabase db = test_->db();
  const int persons = 200;
  for (int id = 3; id <= persons; ++id) addPerson(db, id, QStringLiteral("X%1").arg(id));
  const int deskCount = 8;
  std::atomic<int> desksWorking = 0;
  std::atomic<bool> restarted = false;
  // One slot per desk, each written by its own thread only.
  std::vector<int> issued(deskCount, 0);
  std::vector<int> failed(deskCount, 0);
  std::vector<int> triesAfter(deskCount, 0);
  std::vector<int> workingAfter(deskCount, 0);
  QList<DeskWork> desks;
  for (int desk = 0; desk < deskCount; ++desk)
    desks << [&, desk](const QSqlDatabase& connection) {
      const CertificateIssuer issuer(connection);
      for (int step = 0; !restarted; ++step) {
        const int id = (step + desk * persons / deskCount) % persons + 1;
        try {
          if (issuer.issue(id, QStringLiteral("X%1").arg(id), QStringLiteral("创业优惠证")) ==
              CertificateIssuer::Outcome::Issued)
            ++issued[desk];
          if (step == 0) ++desksWorking;
        } catch (const DatabaseError&) {
          ++failed[desk];
          QThread::msleep(20);  // the server is away; try again a moment later
        }
      }
      // The first action may find its session gone; the next one works.
      for (; triesAfter[desk] < 2 && !workingAfter[desk]; ++triesAfter[desk]) {
        try {
          workingAfter[desk] = issuer.lookUp(QStringLiteral("X1")).has_value();
        } catch (const DatabaseError&) {
        }
      }
    };
  QThread* restarter = QThread::create([&] {
    // Every desk has issued before the server goes, however slowly the desks opened.
    while (desksWorking < deskCount) QThread::msleep(10);
    QThread::msleep(300);
    const bool stopped = server(QStringLiteral("stop"));
    const bool started = server(QStringLiteral("start"));
    QThread::msleep(500);
    restarted = true;
    if (!stopped || !started) qWarning("the server did not restart");
  });
  restarter->start();
  const QStringList failures = runAtOnce(test_->location(), desks);
  restarter->wait();
  delete restarter;
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'|')));
  // The test's own session went with the restart as well: its first statement notices.
  try {
    test_->count(QStringLiteral("t_favour"));
  } catch (const DatabaseError&) {
  }

  QCOMPARE(std::count(workingAfter.begin(), workingAfter.end(), 1), deskCount);
  const int told = std::accumulate(issued.begin(), issued.end(), 0);
  const int failedTries = std::accumulate(failed.begin(), failed.end(), 0);
  QVERIFY2(failedTries > 0, "no desk saw the server go");
  // Every issue a desk was told of is there once; a commit cut off before its answer came
  // back may be there too.
  const int rows = test_->count(QStringLiteral("t_favour"));
  QVERIFY2(rows >= told && rows <= told + failedTries,
           qPrintable(QStringLiteral("%1 rows, %2 told, %3 failed tries")
                          .arg(rows)
                          .arg(told)
                          .arg(failedTries)));
  QCOMPARE(test_->count(QStringLiteral("t_person WHERE 是否办理")), rows);
  QCOMPARE(test_->count(QStringLiteral("t_log WHERE 操作 = '办理优惠证'")), rows);
}

QTEST_MAIN(ServerRestartTest)
#include "tst_serverrestart.moc"
