/*
 * Checks the certificate-issuing window and CertificateIssuer against a fresh test database for
 * each test. Each test seeds rows in t_person and t_type, then drives FrmManage through Desk the
 * way a clerk does: type a number, press Return, pick a type, press 保存. It then compares the
 * message boxes ScriptedMessages recorded with the rows in t_favour and the 是否办理 flags. Some tests
 * call CertificateIssuer directly, or open a second connection that changes rows between the
 * look-up and the save. Two tests are skipped unless the server is PostgreSQL.
 */
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/RoundTripCount.h"
#include "data/SqlQuery.h"
#include "issuing/CertificateIssuer.h"
#include "issuing/FrmManage.h"
#include "issuing/IssuingWindows.h"
#include "persons/PersonPanel.h"
#include "persons/PersonStore.h"
#include "shell/Frmmain.h"
#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/WindowRegistry.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

namespace {

using Outcome = CertificateIssuer::Outcome;

// A person with this 编号 (chosen by the test, so key order can differ from insertion order).
void addPerson(const QSqlDatabase& db, qint64 id, const QString& name, const QString& idNumber) {
  // Every person gets the same sex and birth date and starts with 是否办理 false.
  // sharedNumberShowsTheFirstPersonByKey reads those fixed values back from the panel.
  Sql::exec(
      db,
      QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 人员性别, 出生年月, 证件号码, 是否办理) "
                     "VALUES(?, ?, ?, ?, ?, ?)"),
      {id, name, QStringLiteral("女"), QDate(1970, 5, 6), idNumber, false});
}

// The type key is chosen by the caller, so the expected t_favour texts can name it, as 7 does in
// "X2/7".
void addType(const QSqlDatabase& db, qint64 id, const QString& name) {
  Sql::exec(db, QStringLiteral("INSERT INTO t_type(编号, 类型名称, 类型简介) VALUES(?, ?, '')"),
            {id, name});
}

// t_favour as "number/type" lines, in a stable order.
QStringList favours(const QSqlDatabase& db) {
  // 人员编号 holds the person's 证件号码 text, not t_person.编号, as expected rows such as "X2/7" show.
  // Ordering by type and then person keeps {"X1/3", "X2/3"} comparable whatever order the rows
  // were written in.
  QStringList rows;
  QSqlQuery query = Sql::exec(
      db, QStringLiteral("SELECT 人员编号, 类型编号 FROM t_favour ORDER BY 类型编号, 人员编号"));
  while (query.next()) rows << query.value(0).toString() + "/" + query.value(1).toString();
  return rows;
}

// The 编号 of the persons marked as issued, in key order.
QList<qint64> marked(const QSqlDatabase& db) {
  QList<qint64> ids;
  // The flag is bound as a parameter rather than written as a literal, and sorting by 编号 lets the
  // result be compared with lists such as {1, 2}.
  QSqlQuery query = Sql::exec(
      db, QStringLiteral("SELECT 编号 FROM t_person WHERE 是否办理 = ? ORDER BY 编号"), {true});
  while (query.next()) ids << query.value(0).toLongLong();
  return ids;
}

// Makes every change of 是否办理 fail, as a full disk or a lost server would half-way.
void refusePersonUpdates(const QSqlDatabase& db) {
  // PostgreSQL needs a trigger function to raise from, while SQLite can abort inside the trigger
  // body. Both triggers are named refuse so the test can drop them again. BEFORE UPDATE fires on
  // any update of t_person, not only of 是否办理.
  if (Database::isPostgres(db)) {
    Sql::exec(db, QStringLiteral("CREATE OR REPLACE FUNCTION velmora_refuse() RETURNS trigger AS "
                                 "$$ BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
    Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON t_person "
                                 "FOR EACH ROW EXECUTE FUNCTION velmora_refuse()"));
  } else {
    Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON t_person "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
}

// Drives the window as the clerk does.
struct Desk {
  // Members are initialised in declaration order, so the window must come first: each lookup below
  // searches inside it.
  FrmManage* window = WindowRegistry::show<FrmManage>();
  QLineEdit* idBox = child<QLineEdit>(window, QStringLiteral("txtBookIDReturn"));
  QComboBox* types = child<QComboBox>(window, QStringLiteral("Combo2"));
  QPushButton* save = child<QPushButton>(window, QStringLiteral("cmdReturn"));
  PersonPanel* panel = child<PersonPanel>(window, QStringLiteral("Frame1"));

  void lookUp(const QString& number) {
    // Clearing first keeps an earlier number from being prefixed to the new one; the look-up
    // itself happens only on Return.
    idBox->clear();
    QTest::keyClicks(idBox, number);
    QTest::keyClick(idBox, Qt::Key_Return);
  }
  // Setting the edit text rather than an index lets tests offer names that are not in the list, or
  // are in another case, such as "elder".
  void choose(const QString& typeName) { types->setEditText(typeName); }
  // A real click goes through the button, so a disabled 保存 ignores it. Tests that need the handler
  // itself call cmdReturn_Click.
  void pressSave() { QTest::mouseClick(save, Qt::LeftButton); }
};

}  // namespace

// QtTest runs the private slots in declaration order, with init and cleanup around each one and
// each _data slot supplying the rows for the slot of the same name.
class IssuingTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void menuAndToolbarOpenTheWindow();
  void loadShowsTheFreshWindowWithTypesInTableOrder();
  void enterInAnEmptyBoxOrOtherKeysLookNothingUp();
  void unknownNumberKeepsThePersonOnScreen();
  void sharedNumberShowsTheFirstPersonByKey();
  void issueWritesOneRowAndMarksThePersonShown();
  void repeatedIssueIsRefusedWithNothingWritten_data();
  void repeatedIssueIsRefusedWithNothingWritten();
  void sameTypeToAnotherPersonIsAccepted();
  void refusedRepeatsLeaveNothingBehindInTheSession();
  void anIssueTakesAtMostFourRoundTrips_data();
  void anIssueTakesAtMostFourRoundTrips();
  void numberInItsOtherFormFindsAndIssues_data();
  void numberInItsOtherFormFindsAndIssues();
  void editingTheIdBoxAfterALookUpDisablesSave();
  void typeNameNamingNoTypeWritesNothing_data();
  void typeNameNamingNoTypeWritesNothing();
  void failureBetweenTheWritesLeavesNeither();
  void personRenumberedSinceTheLookUpGetsNothing();
  void quotesAreValues();
  void keysPastThirtyTwoBitsAreIssuedExactly();

 private:
  // Recreated in init for each test, so no test sees another test's rows.
  std::unique_ptr<TestDatabase> test_;
  // Records each message box the code under test shows, read back through log(), texts() and
  // last(). Tests that expect a question can script the answer.
  std::unique_ptr<ScriptedMessages> messages_;
};

void IssuingTest::initTestCase() {
  // Runs once before the first test, so WindowRegistry can create FrmManage when Desk or the main
  // window asks for it.
  registerIssuingWindows();
}

void IssuingTest::init() {
  test_ = std::make_unique<TestDatabase>();
  messages_ = std::make_unique<ScriptedMessages>();
  const QSqlDatabase db = test_->db();
  // Keys out of name and insertion order, so table order is what the list must follow.
  addType(db, 7, QStringLiteral("再就业优惠证"));
  // Keys are inserted as 7, 3, 12, so the list the test expects, {"创业优惠证", "再就业优惠证", "Elder"},
  // follows key order 3, 7, 12 rather than insertion or name order.
  addType(db, 3, QStringLiteral("创业优惠证"));
  addType(db, 12, QStringLiteral("Elder"));
}

void IssuingTest::cleanup() {
  // Windows are closed and their events processed before the database and the message recorder go,
  // so nothing still open uses them.
  WindowRegistry::closeAll();
  settle();
  messages_.reset();
  test_.reset();
}

void IssuingTest::menuAndToolbarOpenTheWindow() {
  Frmmain main;
  // The menu action and the toolbar button "five" must both open FrmManage.
  main.findChild<QAction*>(QStringLiteral("mnuBookQuery"))->trigger();
  FrmManage* window = WindowRegistry::find<FrmManage>();
  QVERIFY(window);
  window->close();
  // The window is closed and settled in between, so the toolbar check cannot pass on the window
  // the menu left open.
  settle();
  QVERIFY(!WindowRegistry::find<FrmManage>());
  main.Toolbar1_ButtonClick(QStringLiteral("five"));
  QVERIFY(WindowRegistry::find<FrmManage>());
}

void IssuingTest::loadShowsTheFreshWindowWithTypesInTableOrder() {
  Desk desk;
  QCOMPARE(desk.window->windowTitle(), QStringLiteral("优惠证领取管理"));
  auto label = [&](const char* name) {
    return desk.window->findChild<QLabel*>(QLatin1String(name))->text();
  };
  QCOMPARE(label("Label27"), QStringLiteral("身份证:"));
  QCOMPARE(label("Label30"), QStringLiteral("<输入下岗人员身份证按回车>"));
  QCOMPARE(label("Label14"), QStringLiteral("类型:"));
  // The id box has a pale yellow base and Label30 has orange text. These colours are checked
  // exactly.
  QCOMPARE(desk.idBox->palette().color(QPalette::Base), QColor(255, 255, 192));
  QCOMPARE(desk.window->findChild<QLabel*>(QStringLiteral("Label30"))
               ->palette()
               .color(QPalette::WindowText),
           QColor(255, 128, 0));
  for (const char* rule : {"Frame5", "Frame2"})
    QCOMPARE(desk.window->findChild<QFrame*>(QLatin1String(rule))->frameShape(), QFrame::HLine);
  QCOMPARE(desk.save->text(), QStringLiteral("保存"));
  QVERIFY(desk.save->font().bold());
  QCOMPARE(desk.save->font().pointSize(), 12);
  // 保存 starts disabled and is enabled only by a successful look-up.
  QVERIFY(!desk.save->isEnabled());

  QStringList items;
  for (int i = 0; i < desk.types->count(); ++i) items << desk.types->itemText(i);
  QCOMPARE(items, (QStringList{"创业优惠证", "再就业优惠证", "Elder"}));
  // No type is preselected, so pressing 保存 without choosing one hits the "nothing chosen" refusal.
  QCOMPARE(desk.types->currentText(), QString());

  QCOMPARE(desk.panel->title(), QStringLiteral("人员信息"));
  QVERIFY(!desk.panel->content);
  QCOMPARE(desk.panel->txtName->text(), QString());
  QCOMPARE(desk.panel->txtZc->count(), 0);
  // The panel's empty state: registered today, birth and lay-off dates unknown.
  QCOMPARE(desk.panel->dtpRigDate->date(), QDate::currentDate());
  QVERIFY(!desk.panel->txtBirthday->hasDate());
  QVERIFY(!desk.panel->txtXgtime->hasDate());

  // A type added while the window is open is offered after it is opened again.
  addType(test_->db(), 1, QStringLiteral("新类型"));
  // The list is read when the window opens, so the type added above does not appear in it until
  // the window is opened again.
  QCOMPARE(desk.types->count(), 3);
  desk.window->close();
  settle();
  Desk reopened;
  // Key 1 sorts before 3, so the new type heads the reopened list.
  QCOMPARE(reopened.types->itemText(0), QStringLiteral("新类型"));
}

void IssuingTest::enterInAnEmptyBoxOrOtherKeysLookNothingUp() {
  addPerson(test_->db(), 1, QStringLiteral("张三"), QString());
  Desk desk;
  // Key_Return and the keypad's Key_Enter are both tried on an empty box; neither shows a message
  // or fills the panel.
  QTest::keyClick(desk.idBox, Qt::Key_Return);
  QTest::keyClick(desk.idBox, Qt::Key_Enter);
  QVERIFY(messages_->log().isEmpty());
  QVERIFY(!desk.save->isEnabled());
  QCOMPARE(desk.panel->txtName->text(), QString());

  // Typing alone never looks up, and blanks are a text like any other.
  QTest::keyClicks(desk.idBox, QStringLiteral(" "));
  QVERIFY(messages_->log().isEmpty());
  QTest::keyClick(desk.idBox, Qt::Key_Return);
  // A single blank is looked up as it stands and finds nobody. Person 1 was seeded with an empty
  // number, so an empty box is the one text that is not looked up.
  QCOMPARE(messages_->texts(), QStringList{"没有该条记录"});
}

void IssuingTest::unknownNumberKeepsThePersonOnScreen() {
  addPerson(test_->db(), 1, QStringLiteral("张三"), QStringLiteral("210102197005061234"));
  Desk desk;
  desk.lookUp(QStringLiteral("nobody"));
  QCOMPARE(messages_->last().text, QStringLiteral("没有该条记录"));
  QCOMPARE(messages_->last().title, QStringLiteral("提示"));
  // A failed look-up shows a plain prompt: title 提示, Ok only, no icon.
  QCOMPARE(messages_->last().buttons, Messages::Buttons::Ok);
  QCOMPARE(messages_->last().icon, Messages::Icon::None);
  QVERIFY(!desk.save->isEnabled());

  desk.lookUp(QStringLiteral("210102197005061234"));
  QVERIFY(desk.save->isEnabled());
  QCOMPARE(desk.panel->txtName->text(), QStringLiteral("张三"));
  // Blanks around the number are not part of it: numbers are stored without them.
  desk.lookUp(QStringLiteral("nobody"));
  desk.lookUp(QStringLiteral(" 210102197005061234  "));
  QCOMPARE(messages_->texts(), (QStringList{"没有该条记录", "没有该条记录"}));
  // After a failed look-up the person found earlier stays on screen.
  QCOMPARE(desk.panel->txtName->text(), QStringLiteral("张三"));
  QCOMPARE(desk.panel->txtId->text(), QStringLiteral("210102197005061234"));
  // The box still holds the number with blanks around it, yet 保存 stays enabled. In
  // editingTheIdBoxAfterALookUpDisablesSave one extra character turns it off, so the comparison
  // with the shown number is expected to ignore those blanks.
  QVERIFY(desk.save->isEnabled());
  // Look-ups alone write nothing to t_favour.
  QCOMPARE(test_->count(QStringLiteral("t_favour")), 0);
}

void IssuingTest::sharedNumberShowsTheFirstPersonByKey() {
  const QSqlDatabase db = test_->db();
  addPerson(db, 20, QStringLiteral("后来者"), QStringLiteral("A100"));
  // Person 10 has only a key and a number, and the number is in lower case. It still matches
  // "A100", and it wins over person 20, which was inserted first, because it has the lower key.
  Sql::exec(db, QStringLiteral("INSERT INTO t_person(编号, 证件号码) VALUES(?, ?)"),
            {10, QStringLiteral("a100")});
  addPerson(db, 30, QStringLiteral("别人"), QStringLiteral("B200"));
  Desk desk;
  desk.lookUp(QStringLiteral("B200"));
  QCOMPARE(desk.panel->txtName->text(), QStringLiteral("别人"));
  // Person 30's birth date and sex are the fixed values addPerson writes.
  QCOMPARE(desk.panel->txtBirthday->date(), QDate(1970, 5, 6));
  QCOMPARE(desk.panel->txtSex->currentText(), QStringLiteral("女"));

  // Person 10 has nothing but the number: empty boxes and empty date pickers.
  desk.lookUp(QStringLiteral("A100"));
  QVERIFY(messages_->log().isEmpty());
  QCOMPARE(desk.panel->txtName->text(), QString());
  QCOMPARE(desk.panel->txtSex->currentText(), QString());
  QCOMPARE(desk.panel->txtId->text(), QStringLiteral("a100"));
  // A missing birth date leaves the picker without a date and with blank text, not showing some
  // default day.
  QCOMPARE(desk.panel->txtBirthday->optionalDate(), QDate());
  QCOMPARE(desk.panel->txtBirthday->text().trimmed(), QString());

  desk.choose(QStringLiteral("Elder"));
  desk.pressSave();
  QCOMPARE(messages_->texts(), QStringList{"操作成功!"});
  // Only person 10 is marked, although person 20's number differs only in case. The mark follows
  // the 编号 of the person shown, not the number.
  QCOMPARE(marked(db), QList<qint64>{10});
}

void IssuingTest::issueWritesOneRowAndMarksThePersonShown() {
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X1"));
  addPerson(db, 2, QStringLiteral("李四"), QStringLiteral("X2"));
  Desk desk;
  desk.lookUp(QStringLiteral("X2"));
  // Index 1 of the list ordered 3, 7, 12 is key 7, which gives the expected row "X2/7".
  desk.types->setCurrentIndex(1);
  desk.pressSave();
  QCOMPARE(messages_->log().size(), 1);
  QCOMPARE(messages_->last().text, QStringLiteral("操作成功!"));
  QCOMPARE(messages_->last().title, QStringLiteral("提示"));
  QCOMPARE(messages_->last().icon, Messages::Icon::None);
  QCOMPARE(favours(db), QStringList{"X2/7"});
  QCOMPARE(marked(db), QList<qint64>{2});
  // Nothing is cleared afterwards.
  QCOMPARE(desk.idBox->text(), QStringLiteral("X2"));
  QCOMPARE(desk.types->currentText(), QStringLiteral("再就业优惠证"));
  QCOMPARE(desk.panel->txtName->text(), QStringLiteral("李四"));
  // After a successful issue the number, the type, the panel and 保存 all stay as they were.
  QVERIFY(desk.save->isEnabled());

  // Another type for the same person is another issue.
  desk.choose(QStringLiteral("elder"));
  desk.pressSave();
  QCOMPARE(messages_->last().text, QStringLiteral("操作成功!"));
  QCOMPARE(favours(db), (QStringList{"X2/7", "X2/12"}));
}

void IssuingTest::repeatedIssueIsRefusedWithNothingWritten_data() {
  QTest::addColumn<bool>("byAnotherDesk");
  QTest::addColumn<QString>("secondNumber");
  // "same desk" saves, then looks the person up again by the number in lower case. "another desk"
  // has a second connection issue the same type first.
  QTest::newRow("same desk") << false << "x9";
  QTest::newRow("another desk") << true << "X9";
}

void IssuingTest::repeatedIssueIsRefusedWithNothingWritten() {
  QFETCH(bool, byAnotherDesk);
  QFETCH(QString, secondNumber);
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X9"));
  // Both persons share X9. The single t_favour row written for X9 is what refuses the repeat,
  // whichever of them is shown.
  addPerson(db, 2, QStringLiteral("同号"), QStringLiteral("X9"));
  Desk desk;
  desk.lookUp(QStringLiteral("X9"));
  desk.choose(QStringLiteral("创业优惠证"));
  if (byAnotherDesk) {
    // Both clerks looked the person up; the other one saves first.
    const QSqlDatabase other = test_->openSecond(QStringLiteral("other desk"));
    // issue takes the person's 编号, the number and the type name, and returns an Outcome rather
    // than showing anything.
    QCOMPARE(CertificateIssuer(other).issue(1, QStringLiteral("X9"), QStringLiteral("创业优惠证")),
             Outcome::Issued);
  } else {
    desk.pressSave();
    // The success message from the first save is dropped, so the texts compared below hold only
    // the refusal.
    messages_->clear();
    desk.lookUp(secondNumber);  // the same number in other letters counts as the same
  }
  // With no WHERE clause, this clears every person's flag. The refusal must therefore come from
  // the existing t_favour row, not from 是否办理.
  Sql::exec(db, QStringLiteral("UPDATE t_person SET 是否办理 = ?"), {false});
  desk.pressSave();
  QCOMPARE(messages_->texts(), QStringList{"该数据已经成为操作了!"});
  QCOMPARE(messages_->last().title, QStringLiteral("提示"));
  QCOMPARE(favours(db), QStringList{"X9/3"});
  // A refused save sets no flag, so the person stays unmarked.
  QCOMPARE(marked(db), QList<qint64>{});
}

void IssuingTest::sameTypeToAnotherPersonIsAccepted() {
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X1"));
  addPerson(db, 2, QStringLiteral("李四"), QStringLiteral("X2"));
  Desk desk;
  for (const QString& number : {QStringLiteral("X1"), QStringLiteral("X2")}) {
    desk.lookUp(number);
    desk.choose(QStringLiteral("创业优惠证"));
    desk.pressSave();
  }
  QCOMPARE(messages_->texts(), (QStringList{"操作成功!", "操作成功!"}));
  QCOMPARE(favours(db), (QStringList{"X1/3", "X2/3"}));
  // The same type for two different persons gives two rows, and both persons are marked.
  QCOMPARE(marked(db), (QList<qint64>{1, 2}));
}

// A refused repeat is an answer, not a failure: on a shared server it leaves no statement
// behind in the session, however many clerks try it.
void IssuingTest::refusedRepeatsLeaveNothingBehindInTheSession() {
  // pg_prepared_statements lists the statements prepared in the current session, which only
  // PostgreSQL has.
  if (!TestDatabase::usingPostgres()) QSKIP("statements kept in a server session");
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X9"));
  // issue is callable on a const issuer.
  const CertificateIssuer issuer(db);
  QCOMPARE(issuer.issue(1, QStringLiteral("X9"), QStringLiteral("创业优惠证")), Outcome::Issued);
  const auto kept = [&] {
    return Sql::scalar(db, QStringLiteral("SELECT count(*) FROM pg_prepared_statements")).toInt();
  };
  // The count is taken after the first issue, so only what the five refused repeats leave behind
  // can change it.
  const int before = kept();
  for (int i = 0; i < 5; ++i)
    QCOMPARE(issuer.issue(1, QStringLiteral("X9"), QStringLiteral("创业优惠证")),
             Outcome::AlreadyIssued);
  QCOMPARE(kept(), before);
  QCOMPARE(favours(db), QStringList{"X9/3"});
}

void IssuingTest::anIssueTakesAtMostFourRoundTrips_data() {
  QTest::addColumn<qint64>("personId");
  QTest::addColumn<QString>("number");
  QTest::addColumn<QString>("typeName");
  QTest::addColumn<Outcome>("outcome");
  // Every row starts with X1 already issued type 3 (key 3) by person 1. Each row then makes one
  // further call whose outcome is given.
  QTest::newRow("issued") << qint64(2) << "X2"
                          << "创业优惠证" << Outcome::Issued;
  QTest::newRow("a repeat") << qint64(1) << "X1"
                            << "创业优惠证" << Outcome::AlreadyIssued;
  // Person 1's number is X1, so passing X7 for that key is refused as UnknownPerson: issue checks
  // the number against the person's row.
  QTest::newRow("a number changed since") << qint64(1) << "X7"
                                          << "创业优惠证" << Outcome::UnknownPerson;
  QTest::newRow("no such type") << qint64(2) << "X2"
                                << "无此类型" << Outcome::UnknownType;
}

// On a shared server each round trip is network time the clerk waits for while the issue
// holds its locks, and eight to ten desks issue at once.
void IssuingTest::anIssueTakesAtMostFourRoundTrips() {
  if (!TestDatabase::usingPostgres()) QSKIP("round trips to a server");
  QFETCH(qint64, personId);
  QFETCH(QString, number);
  QFETCH(QString, typeName);
  QFETCH(Outcome, outcome);
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X1"));
  addPerson(db, 2, QStringLiteral("李四"), QStringLiteral("X2"));
  const CertificateIssuer issuer(db);
  QCOMPARE(issuer.issue(1, QStringLiteral("X1"), QStringLiteral("创业优惠证")), Outcome::Issued);
  const QStringList before = favours(db);
  // Created after the setup issue, so only the call under test is counted.
  const RoundTripCount trips(db);
  QCOMPARE(issuer.issue(personId, number, typeName), outcome);
  const int count = trips.count();
  // The count must be above zero as well as at most four, so an outcome decided without reaching
  // the server fails.
  QVERIFY2(count > 0 && count <= 4, qPrintable(QString::number(count)));
  // Only Issued adds a row, and exactly one. Every other outcome leaves t_favour as it was.
  QCOMPARE(favours(db).size(), before.size() + (outcome == Outcome::Issued ? 1 : 0));
}

void IssuingTest::numberInItsOtherFormFindsAndIssues_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("typed");
  // The 15-character form lacks the century digits "19" after the first six characters and the
  // final check character of the 18-character form. The look-up treats the two forms as one
  // number, and likewise X and x.
  QTest::newRow("old record, new card") << "110105491231002"
                                        << "11010519491231002X";
  QTest::newRow("new record, old card") << "11010519491231002X"
                                        << "110105491231002";
  QTest::newRow("lower-case x stored") << "11010519491231002x"
                                       << "11010519491231002X";
  QTest::newRow("lower-case x typed") << "11010519491231002X"
                                      << "11010519491231002x";
}

// The issue is recorded under the number the person's row holds, so the person counts as issued.
void IssuingTest::numberInItsOtherFormFindsAndIssues() {
  QFETCH(QString, stored);
  QFETCH(QString, typed);
  const QSqlDatabase db = test_->db();
  addPerson(db, 4, QStringLiteral("旧证"), stored);
  Desk desk;
  desk.lookUp(typed);
  QCOMPARE(desk.panel->txtName->text(), QStringLiteral("旧证"));
  desk.choose(QStringLiteral("创业优惠证"));
  desk.pressSave();
  QCOMPARE(messages_->texts(), QStringList{"操作成功!"});
  // The row holds the stored form, not the one typed, e.g. "110105491231002/3" for the first data
  // row.
  QCOMPARE(favours(db), QStringList{stored + "/3"});
  QCOMPARE(marked(db), QList<qint64>{4});
  // This number differs from the stored one in its sequence digits, so it must not match any form
  // of it.
  QVERIFY(!CertificateIssuer(db).lookUp(QStringLiteral("110105491231003")));
}

void IssuingTest::editingTheIdBoxAfterALookUpDisablesSave() {
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X1"));
  addPerson(db, 2, QStringLiteral("李四"), QStringLiteral("X2"));
  Desk desk;
  desk.lookUp(QStringLiteral("X1"));
  desk.choose(QStringLiteral("创业优惠证"));
  // The box now reads "X17", which no longer names the person on screen.
  QTest::keyClicks(desk.idBox, QStringLiteral("7"));
  QVERIFY(!desk.save->isEnabled());
  desk.window->cmdReturn_Click();  // even when reached without the button
  QCOMPARE(favours(db), QStringList{});

  // A number nobody has keeps 保存 off and the person on screen.
  QTest::keyClick(desk.idBox, Qt::Key_Return);
  // "X17" names nobody, so the person from the earlier look-up stays shown and 保存 stays off.
  QCOMPARE(messages_->texts(), QStringList{"没有该条记录"});
  QVERIFY(!desk.save->isEnabled());
  QCOMPARE(desk.panel->txtName->text(), QStringLiteral("张三"));

  // Back to the number looked up: the person on screen is the one it names.
  QTest::keyClick(desk.idBox, Qt::Key_Backspace);
  QVERIFY(desk.save->isEnabled());

  desk.lookUp(QStringLiteral("X2"));
  QVERIFY(desk.save->isEnabled());
  desk.pressSave();
  QCOMPARE(messages_->last().text, QStringLiteral("操作成功!"));
  QCOMPARE(favours(db), QStringList{"X2/3"});
  QCOMPARE(marked(db), QList<qint64>{2});
}

void IssuingTest::typeNameNamingNoTypeWritesNothing_data() {
  QTest::addColumn<QString>("typeName");
  // An empty name, an unknown name, the leading part of a real name and a single blank are all
  // refused. Only a whole type name selects a type.
  QTest::newRow("nothing chosen") << "";
  QTest::newRow("typed name") << "临时证";
  QTest::newRow("part of a name") << "创业";
  QTest::newRow("blank") << " ";
}

void IssuingTest::typeNameNamingNoTypeWritesNothing() {
  QFETCH(QString, typeName);
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X1"));
  Desk desk;
  desk.lookUp(QStringLiteral("X1"));
  desk.choose(typeName);
  desk.pressSave();
  QCOMPARE(messages_->texts(), QStringList{"请选择优惠证类型"});
  QCOMPARE(messages_->last().title, QStringLiteral("提示"));
  QCOMPARE(favours(db), QStringList{});
  QCOMPARE(marked(db), QList<qint64>{});
  // The refusal keeps the typed type and leaves 保存 enabled, so the clerk can correct the choice
  // and save again.
  QCOMPARE(desk.types->currentText(), typeName);
  QVERIFY(desk.save->isEnabled());
}

void IssuingTest::failureBetweenTheWritesLeavesNeither() {
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X1"));
  refusePersonUpdates(db);
  // The trigger aborts the person update. No t_favour row remains afterwards, so the insert is
  // expected to be undone together with the failed update.
  QVERIFY_THROWS_EXCEPTION(
      DatabaseError, CertificateIssuer(db).issue(1, QStringLiteral("X1"), QStringLiteral("Elder")));
  QCOMPARE(favours(db), QStringList{});

  Desk desk;
  desk.lookUp(QStringLiteral("X1"));
  desk.choose(QStringLiteral("Elder"));
  desk.pressSave();
  // In the window the failure is shown as a critical box titled 错误, not as success.
  QCOMPARE(messages_->last().title, QStringLiteral("错误"));
  QCOMPARE(messages_->last().icon, Messages::Icon::Critical);
  QVERIFY(!messages_->texts().contains(QStringLiteral("操作成功!")));
  QCOMPARE(favours(db), QStringList{});
  QCOMPARE(marked(db), QList<qint64>{});
  // The connection is usable again afterwards.
  Sql::exec(db, QStringLiteral("DROP TRIGGER refuse") +
                    (Database::isPostgres(db) ? QStringLiteral(" ON t_person") : QString()));
  // 保存 works again without a new look-up, because the window still holds the person and type from
  // before the failure.
  desk.pressSave();
  QCOMPARE(messages_->last().text, QStringLiteral("操作成功!"));
  // 12 is the key seeded for "Elder".
  QCOMPARE(favours(db), QStringList{"X1/12"});
}

void IssuingTest::personRenumberedSinceTheLookUpGetsNothing() {
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("张三"), QStringLiteral("X1"));
  Desk desk;
  desk.lookUp(QStringLiteral("X1"));
  desk.choose(QStringLiteral("Elder"));
  // Corrected by another desk meanwhile.
  Sql::exec(test_->openSecond(QStringLiteral("other desk")),
            QStringLiteral("UPDATE t_person SET 证件号码 = ? WHERE 编号 = ?"),
            {QStringLiteral("X7"), 1});
  desk.pressSave();
  // The save re-checks the number against the person's row, reports "没有该条记录" and turns 保存 off.
  QCOMPARE(messages_->texts(), QStringList{"没有该条记录"});
  QVERIFY(!desk.save->isEnabled());
  QCOMPARE(favours(db), QStringList{});
  QCOMPARE(marked(db), QList<qint64>{});
}

void IssuingTest::quotesAreValues() {
  const QSqlDatabase db = test_->db();
  addPerson(db, 1, QStringLiteral("O'Brien"), QStringLiteral("12'3"));
  addPerson(db, 2, QStringLiteral("Other"), QStringLiteral("' OR ''='"));
  addType(db, 40, QStringLiteral("O'Type"));
  Desk desk;
  // The text is looked up literally and matches no number.
  desk.lookUp(QStringLiteral("' OR '1'='1"));
  QCOMPARE(messages_->texts(), QStringList{"没有该条记录"});
  desk.lookUp(QStringLiteral("12'3"));
  QCOMPARE(desk.panel->txtName->text(), QStringLiteral("O'Brien"));
  // This text is person 2's number, not a type name, so the type check refuses it like any unknown
  // name.
  desk.choose(QStringLiteral("' OR ''='"));
  desk.pressSave();
  QCOMPARE(messages_->last().text, QStringLiteral("请选择优惠证类型"));
  desk.choose(QStringLiteral("O'Type"));
  desk.pressSave();
  // A type name containing a quote matches its row and issues key 40.
  QCOMPARE(messages_->last().text, QStringLiteral("操作成功!"));
  QCOMPARE(favours(db), QStringList{"12'3/40"});
  QCOMPARE(marked(db), QList<qint64>{1});
}

void IssuingTest::keysPastThirtyTwoBitsAreIssuedExactly() {
  const QSqlDatabase db = test_->db();
  // 3000000000 is above 2147483647, the largest 32-bit signed value.
  const qint64 person = 3000000000;
  // This is 2^53 + 1, which a double rounds to 9007199254740992. The expected text ends in 3, so
  // the key must stay a 64-bit integer from the list to t_favour.
  const qint64 type = 9007199254740993;  // not even a double holds it exactly
  addPerson(db, person, QStringLiteral("王五"), QStringLiteral("X5"));
  addType(db, type, QStringLiteral("大额证"));
  Desk desk;
  desk.lookUp(QStringLiteral("X5"));
  desk.choose(QStringLiteral("大额证"));
  desk.pressSave();
  QCOMPARE(messages_->texts(), QStringList{QStringLiteral("操作成功!")});
  QCOMPARE(favours(db), QStringList{"X5/9007199254740993"});
  QCOMPARE(marked(db), QList<qint64>{person});
}

// QTEST_MAIN supplies main, creating the application and running every slot of IssuingTest.
QTEST_MAIN(IssuingTest)
#include "tst_issuing.moc"
