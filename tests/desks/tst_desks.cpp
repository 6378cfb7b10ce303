#include <QComboBox>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <optional>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "desks/OtherDesk.h"
#include "desks/PausedImport.h"
#include "import/PersonImporter.h"
#include "issuing/CertificateIssuer.h"
#include "issuing/FrmManage.h"
#include "issuing/IssuingWindows.h"
#include "persons/FrmPersonManage.h"
#include "persons/FrmUpdatePerson.h"
#include "persons/PersonPanel.h"
#include "persons/PersonStore.h"
#include "persons/PersonsWindows.h"
#include "shell/GridView.h"
#include "shell/Messages.h"
#include "shell/WindowRegistry.h"
#include "support/SlowCommits.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

namespace {

using Outcome = CertificateIssuer::Outcome;

const QString kType = QStringLiteral("创业优惠证");
const QString kOtherType = QStringLiteral("再就业优惠证");

void addPerson(const QSqlDatabase& db, int id, const QString& name, const QString& idNumber) {
  Sql::exec(
      db,
      QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 证件号码, 是否办理) VALUES(?, ?, ?, ?)"),
      {id, name, idNumber, false});
}

QStringList column(const QSqlDatabase& db, const QString& sql) {
  QStringList values;
  QSqlQuery query = Sql::exec(db, sql);
  while (query.next()) values << query.value(0).toString();
  return values;
}

QStringList favours(const QSqlDatabase& db) {
  return column(db, QStringLiteral("SELECT 人员编号 FROM t_favour ORDER BY 人员编号"));
}

QStringList marked(const QSqlDatabase& db) {
  return column(db, QStringLiteral("SELECT 证件号码 FROM t_person WHERE 是否办理 ORDER BY 编号"));
}

QStringList names(const QSqlDatabase& db) {
  return column(db, QStringLiteral("SELECT 人员姓名 FROM t_person ORDER BY 编号"));
}

// How long a SQLite connection waits for the file's write lock before it says the database is
// busy (the program's own is ten seconds).
void waitForTheWriteLock(const QSqlDatabase& db, int milliseconds) {
  if (!Database::isPostgres(db))
    Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

bool anErrorShown(const ScriptedMessages& messages) {
  for (const Messages::Shown& shown : messages.log())
    if (shown.title == QStringLiteral("错误")) return true;
  return false;
}

}  // namespace

// Several clerks on one database at the same moment.
class DesksTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void desksIssuingOverlappingCertificates_data();
  void desksIssuingOverlappingCertificates();
  void anIssueWaitingForAnotherDesksIssueSaysItIsDone();
  void anIssueKeptWaitingBySlowCommitsSaysTheDatabaseIsBusyAndTheNextTryWorks();
  void personWindowWaitingForAnotherDesk_data();
  void personWindowWaitingForAnotherDesk();
  void twoImportsAtOnce_data();
  void twoImportsAtOnce();
  void aChangeWaitingPastTheLockTimeoutGivesUpAndTheDeskGoesOn();
  void aPersonAddedByHandDuringAnImportGetsANumberOfItsOwnAtOnce_data();
  void aPersonAddedByHandDuringAnImportGetsANumberOfItsOwnAtOnce();

 private:
  std::unique_ptr<TestDatabase> test_;
  std::unique_ptr<ScriptedMessages> messages_;
};

void DesksTest::initTestCase() {
  // Every SQLite file opened from here on can have its commits made slow on purpose.
  SlowCommits::install();
  registerIssuingWindows();
  registerPersonsWindows();
}

void DesksTest::init() {
  test_ = std::make_unique<TestDatabase>();
  messages_ = std::make_unique<ScriptedMessages>();
  Sql::exec(test_->db(),
            QStringLiteral("INSERT INTO t_type(编号, 类型名称, 类型简介) VALUES(3, ?, '')"),
            {kType});
}

void DesksTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
  messages_.reset();
  test_.reset();
}

void DesksTest::desksIssuingOverlappingCertificates_data() {
  QTest::addColumn<int>("deskCount");
  QTest::addColumn<int>("persons");
  QTest::addColumn<int>("milliseconds");        // past the first round each desk goes on this long
  QTest::addColumn<int>("commitMilliseconds");  // each commit made this much slower
  QTest::addColumn<int>("waitMilliseconds");    // how long a SQLite desk waits for the lock
  QTest::newRow("two desks, each certificate once") << 2 << 40 << 0 << 0 << 10000;
  QTest::newRow("eight desks for two seconds") << 8 << 40 << 2000 << 0 << 10000;
  // Seven desks queue behind each slow commit, longer than each of them waits.
  QTest::newRow("eight desks, commits slower than a desk waits") << 8 << 10 << 0 << 150 << 30;
}

// Desks issue the same certificates, each desk starting at another place in the list and
// going round it again and again: every certificate is written exactly once, every other try
// is refused as already issued, and every desk is still connected at the end. A desk kept
// waiting for the write lock longer than it waits is told the database is busy, with nothing
// written, and its clerk tries the same certificate again.
void DesksTest::desksIssuingOverlappingCertificates() {
  QFETCH(int, deskCount);
  QFETCH(int, persons);
  QFETCH(int, milliseconds);
  QFETCH(int, commitMilliseconds);
  QFETCH(int, waitMilliseconds);
  Sql::exec(test_->db(),
            QStringLiteral("INSERT INTO t_type(编号, 类型名称, 类型简介) VALUES(5, ?, '')"),
            {kOtherType});
  for (int id = 1; id <= persons; ++id)
    addPerson(test_->db(), id, QStringLiteral("张三"), QStringLiteral("X%1").arg(id));
  // Certificate k: person k / 2 + 1, of the first type when k is even, else of the other.
  const int certificates = persons * 2;
  using Tries = QHash<int, QList<Outcome>>;
  // One slot per desk, each written by its own thread only.
  std::vector<Tries> tries(deskCount);
  std::vector<QHash<int, int>> busy(deskCount);
  std::vector<int> connectedAfter(deskCount, 0);
  QList<DeskWork> desks;
  for (int desk = 0; desk < deskCount; ++desk)
    desks << [&, desk](const QSqlDatabase& db) {
      waitForTheWriteLock(db, waitMilliseconds);
      const CertificateIssuer issuer(db);
      QElapsedTimer clock;
      clock.start();
      do {
        for (int step = 0; step < certificates; ++step) {
          const int k = (step + desk * certificates / deskCount) % certificates;
          const int id = k / 2 + 1;
          for (;;) {
            try {
              tries[desk][k] << issuer.issue(id, QStringLiteral("X%1").arg(id),
                                             k % 2 ? kOtherType : kType);
              break;
            } catch (const DatabaseError& error) {
              if (!error.isBusy()) throw;
              ++busy[desk][k];
            }
          }
        }
      } while (clock.elapsed() < milliseconds);
      connectedAfter[desk] = issuer.lookUp(QStringLiteral("X1")).has_value();
    };
  {
    const SlowCommits slow{std::chrono::milliseconds(commitMilliseconds)};
    QCOMPARE(runAtOnce(test_->location(), desks), QStringList{});
  }

  int issued = 0;
  int busyTries = 0;
  for (int k = 0; k < certificates; ++k) {
    int issuedHere = 0;
    for (int desk = 0; desk < deskCount; ++desk) {
      const QList<Outcome> outcomes = tries[desk].value(k);
      QVERIFY(!outcomes.isEmpty());
      issuedHere += int(outcomes.count(Outcome::Issued));
      QCOMPARE(outcomes.count(Outcome::Issued) + outcomes.count(Outcome::AlreadyIssued),
               outcomes.size());
      busyTries += busy[desk].value(k);
    }
    QVERIFY2(issuedHere == 1,
             qPrintable(QStringLiteral("certificate %1: %2").arg(k).arg(issuedHere)));
    issued += issuedHere;
  }
  QCOMPARE(std::count(connectedAfter.begin(), connectedAfter.end(), 1), deskCount);
  QCOMPARE(test_->count(QStringLiteral("t_favour")), certificates);
  QCOMPARE(test_->count(QStringLiteral("(SELECT DISTINCT 人员编号, 类型编号 FROM t_favour) AS f")),
           issued);
  QCOMPARE(marked(test_->db()).size(), persons);
  QCOMPARE(test_->count(QStringLiteral("t_log WHERE 操作 = '办理优惠证'")), issued);
  qInfo("%d tries were told the database is busy and went through when tried again", busyTries);
}

void DesksTest::anIssueWaitingForAnotherDesksIssueSaysItIsDone() {
  addPerson(test_->db(), 1, QStringLiteral("张三"), QStringLiteral("X1"));
  FrmManage* window = WindowRegistry::show<FrmManage>();
  auto* idBox = child<QLineEdit>(window, QStringLiteral("txtBookIDReturn"));
  QTest::keyClicks(idBox, QStringLiteral("X1"));
  QTest::keyClick(idBox, Qt::Key_Return);
  child<QComboBox>(window, QStringLiteral("Combo2"))->setEditText(kType);

  // Both clerks have the person on screen; the other one's save is under way.
  OtherDesk other(test_->location());
  other.holdChange(
      [](const QSqlDatabase& db) {
        Sql::exec(db, QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号) VALUES(?, 3)"),
                  {QStringLiteral("X1")});
        Sql::exec(db, QStringLiteral("UPDATE t_person SET 是否办理 = ? WHERE 编号 = 1"), {true});
      },
      OtherDesk::backendOf(test_->db()));
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdReturn")), Qt::LeftButton);
  QVERIFY(other.finish());
  QCOMPARE(other.error(), QString());

  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("该数据已经成为操作了!")});
  QCOMPARE(favours(test_->db()), QStringList{"X1"});
  QCOMPARE(marked(test_->db()), QStringList{"X1"});
}

// The other desk's commit is slow (a busy disk) and keeps the file's write lock longer than
// this desk waits: the clerk is told the database is busy, nothing is written, the person stays
// on screen, and the same click once the other commit is through issues the certificate.
void DesksTest::anIssueKeptWaitingBySlowCommitsSaysTheDatabaseIsBusyAndTheNextTryWorks() {
  if (TestDatabase::usingPostgres()) QSKIP("a server's desks wait on rows, see the lock timeout");
  addPerson(test_->db(), 1, QStringLiteral("张三"), QStringLiteral("X1"));
  addPerson(test_->db(), 2, QStringLiteral("李四"), QStringLiteral("X2"));
  waitForTheWriteLock(test_->db(), 300);
  FrmManage* window = WindowRegistry::show<FrmManage>();
  auto* idBox = child<QLineEdit>(window, QStringLiteral("txtBookIDReturn"));
  QTest::keyClicks(idBox, QStringLiteral("X1"));
  QTest::keyClick(idBox, Qt::Key_Return);
  child<QComboBox>(window, QStringLiteral("Combo2"))->setEditText(kType);
  auto* save = child<QPushButton>(window, QStringLiteral("cmdReturn"));

  OtherDesk other(test_->location());
  // Declared after the other desk, so a failing check lets its commit through before the other
  // desk is waited for.
  SlowCommits slow = SlowCommits::stalled();
  other.holdChange(
      [](const QSqlDatabase& db) { CertificateIssuer(db).issue(2, QStringLiteral("X2"), kType); },
      OtherDesk::backendOf(test_->db()));
  QVERIFY(slow.waitForHeldCommit());
  QTest::mouseClick(save, Qt::LeftButton);
  QCOMPARE(messages_->log().size(), 1);
  QCOMPARE(messages_->last().title, QStringLiteral("提示"));
  QVERIFY2(messages_->last().text.startsWith(QStringLiteral("数据库正忙，请稍后重试")),
           qPrintable(messages_->last().text));
  QCOMPARE(favours(test_->db()), QStringList{});
  QVERIFY(save->isEnabled());
  QCOMPARE(idBox->text(), QStringLiteral("X1"));

  slow.release();
  QVERIFY(other.finish());
  QCOMPARE(other.error(), QString());
  QTest::mouseClick(save, Qt::LeftButton);
  QCOMPARE(messages_->last().text, QStringLiteral("操作成功!"));
  QCOMPARE(favours(test_->db()), (QStringList{"X1", "X2"}));
  QCOMPARE(marked(test_->db()), (QStringList{"X1", "X2"}));
  QVERIFY(!anErrorShown(*messages_));
}

void DesksTest::personWindowWaitingForAnotherDesk_data() {
  QTest::addColumn<bool>("otherDeletes");   // else it renames the person 乙
  QTest::addColumn<bool>("windowDeletes");  // else it saves the person as 丙
  QTest::addColumn<QString>("said");
  QTest::addColumn<QStringList>("left");
  QTest::newRow("edit after a delete") << true << false << "要修改的人员已不存在!" << QStringList{};
  QTest::newRow("delete after an edit") << false << true << "删除完毕!" << QStringList{};
  QTest::newRow("edit after an edit") << false << false << "保存修改完毕!" << QStringList{"丙"};
  QTest::newRow("delete after a delete") << true << true << "请选择要删除的人员!" << QStringList{};
}

void DesksTest::personWindowWaitingForAnotherDesk() {
  QFETCH(bool, otherDeletes);
  QFETCH(bool, windowDeletes);
  QFETCH(QString, said);
  QFETCH(QStringList, left);
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("甲"), QStringLiteral("X1"));
  FrmPersonManage* list = WindowRegistry::show<FrmPersonManage>();
  child<GridView>(list, QStringLiteral("DataGrid1"))->setCurrentRow(0);
  FrmUpdatePerson* edit = nullptr;
  if (!windowDeletes) {
    list->cmdModify_Click();
    edit = WindowRegistry::find<FrmUpdatePerson>();
    QVERIFY(edit);
    PersonPanel* panel = child<PersonPanel>(edit, QStringLiteral("Frame1"));
    panel->txtName->setText(QStringLiteral("丙"));
    // The edit window checks what the entry window checks: a type of document is chosen.
    panel->txtIdtype->setCurrentText(QStringLiteral("身份证"));
  }

  OtherDesk other(test_->location());
  other.holdChange(
      [otherDeletes](const QSqlDatabase& db) {
        PersonStore store(db);
        if (otherDeletes) {
          store.remove(1);
          return;
        }
        PersonRecord person = *store.findById(1);
        person.name = QStringLiteral("乙");
        store.update(1, person);
      },
      OtherDesk::backendOf(db));
  if (windowDeletes) {
    messages_->answerNext(Messages::Answer::Ok);
    list->cmdDel_Click();
  } else {
    edit->cmdSave_Click();
  }
  QVERIFY2(other.finish(), qPrintable(messages_->texts().join(u'|')));
  QCOMPARE(other.error(), QString());
  settle();

  QVERIFY2(!anErrorShown(*messages_), qPrintable(messages_->texts().join(u'\n')));
  QCOMPARE(messages_->last().text, said);
  QCOMPARE(names(db), left);
}

void DesksTest::twoImportsAtOnce_data() {
  QTest::addColumn<int>("secondFirstKey");
  QTest::newRow("the same workbook") << 1;
  QTest::newRow("workbooks sharing keys") << 11;
}

void DesksTest::twoImportsAtOnce() {
  QFETCH(int, secondFirstKey);
  const QList<SheetRow> workbooks[2] = {personRows(1, 20, QStringLiteral("甲")),
                                        personRows(secondFirstKey, secondFirstKey + 19, "乙")};
  ImportResult results[2];
  QList<DeskWork> desks;
  for (int i = 0; i < 2; ++i)
    desks << [&, i](const QSqlDatabase& db) {
      results[i] = PersonImporter::importRows(db, workbooks[i]);
    };
  QCOMPARE(runAtOnce(test_->location(), desks), QStringList{});

  // Each workbook went in whole, or up to the first key the other had taken, and said so.
  int imported = 0;
  for (int i = 0; i < 2; ++i) {
    const ImportResult& result = results[i];
    imported += result.imported;
    if (result.imported == workbooks[i].size()) {
      QVERIFY(!result.refusal);
      continue;
    }
    QVERIFY(result.refusal);
    QCOMPARE(result.refusal->importedBefore, result.imported);
    QVERIFY2(result.refusal->reason.endsWith(QStringLiteral("已存在")),
             qPrintable(result.refusal->reason));
  }
  QVERIFY(results[0].imported == 20 || results[1].imported == 20);
  QCOMPARE(test_->count(QStringLiteral("t_person")), imported);
  QCOMPARE(test_->count(QStringLiteral("(SELECT DISTINCT 编号 FROM t_person) AS k")), imported);
}

// On a server the other desk holds the rows; on a database file its commit is slow and holds
// the file's write lock. Either way this desk waits no longer than it is set to, is told why,
// and nothing of its change is kept.
void DesksTest::aChangeWaitingPastTheLockTimeoutGivesUpAndTheDeskGoesOn() {
  const bool server = TestDatabase::usingPostgres();
  addPerson(test_->db(), 1, QStringLiteral("甲"), QStringLiteral("X1"));
  DatabaseLocation impatient = test_->location();
  impatient.lockTimeoutSeconds = 1;
  const QString name = QStringLiteral("impatient desk");
  {
    const QSqlDatabase db = Database::open(impatient, name);
    waitForTheWriteLock(db, 1000);
    PersonStore store(db);
    PersonRecord person = *store.findById(1);
    person.name = QStringLiteral("丙");

    // The other clerk's edit of the same person stays unsaved for longer than this desk waits.
    OtherDesk other(test_->location());
    std::optional<SlowCommits> slow;
    if (!server) slow.emplace(SlowCommits::stalled());
    other.holdChange(
        [](const QSqlDatabase& otherDb) {
          Sql::exec(otherDb, QStringLiteral("UPDATE t_person SET 人员姓名 = ? WHERE 编号 = 1"),
                    {QStringLiteral("乙")});
        },
        OtherDesk::backendOf(db), OtherDesk::Release::AtFinish);
    if (slow) QVERIFY(slow->waitForHeldCommit());
    QString failure;
    bool busy = false;
    try {
      Transaction transaction(db);
      store.update(1, person);
      transaction.commit();
    } catch (const DatabaseError& error) {
      failure = error.text();
      busy = error.isBusy();
    }
    if (slow) slow->release();
    QVERIFY(other.finish());
    QCOMPARE(other.error(), QString());
    QVERIFY2(failure.startsWith(server ? QStringLiteral("55P03: 等待其他电脑正在修改的数据超时")
                                       : QStringLiteral("5: 数据库正忙，请稍后重试")),
             qPrintable(failure));
    QVERIFY(busy);

    // Nothing of it was kept, and the desk's next change goes through.
    QCOMPARE(names(test_->db()), QStringList{"乙"});
    Transaction transaction(db);
    QVERIFY(store.update(1, person));
    transaction.commit();
  }
  Database::close(name);
  QCOMPARE(names(test_->db()), QStringList{"丙"});
}

void DesksTest::aPersonAddedByHandDuringAnImportGetsANumberOfItsOwnAtOnce_data() {
  QTest::addColumn<PausedImport::Source>("source");
  QTest::newRow("stored while read") << PausedImport::Source::Workbook;
  QTest::newRow("from the whole sheet") << PausedImport::Source::WholeSheet;
}

void DesksTest::aPersonAddedByHandDuringAnImportGetsANumberOfItsOwnAtOnce() {
  QFETCH(PausedImport::Source, source);
  if (!TestDatabase::usingPostgres()) QSKIP("a database file lets one desk write at a time");
  PausedImport import(test_->location(), 1, 600, source);
  QCOMPARE(import.error(), QString());

  // Had it to wait for the import, the clerk's save would give up after a second.
  DatabaseLocation impatient = test_->location();
  impatient.lockTimeoutSeconds = 1;
  qint64 added = 0;
  const QStringList failures = runAtOnce(impatient, {[&](const QSqlDatabase& db) {
                                           PersonRecord person;
                                           person.name = QStringLiteral("乙");
                                           Transaction transaction(db);
                                           added = PersonStore(db).insert(person);
                                           transaction.commit();
                                         }});
  QCOMPARE(failures, QStringList{});
  QVERIFY2(added > 600, qPrintable(QString::number(added)));

  import.resume();
  QCOMPARE(import.error(), QString());
  QCOMPARE(import.result().imported, 600);
  QVERIFY(!import.result().refusal);
  QCOMPARE(test_->count(QStringLiteral("t_person")), 601);
}

QTEST_MAIN(DesksTest)
#include "tst_desks.moc"
