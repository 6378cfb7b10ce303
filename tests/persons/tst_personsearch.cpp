/*
 * Drives the persons list window through its search box txtFind and checks which keys its model
 * Adodc1 shows and what lblCount says. fill puts five persons into each test's database, each with
 * a different kind of identity number. A search is expected to match part of a name, a whole 编号,
 * or a whole identity number in its 15- or 18-character form, whatever the case of x. Windows open
 * through WindowRegistry and are all closed after each test; ScriptedMessages records any message
 * shown, and the tests expect none. The last test loads 5,000 rows with the model's probing and
 * patience turned down, so the list is seen to fill in stages.
 */
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "data/IdentityNumber.h"
#include "data/KeysetTableModel.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "persons/FrmPersonManage.h"
#include "persons/PersonsWindows.h"
#include "shell/GridView.h"
#include "shell/Messages.h"
#include "shell/WindowRegistry.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

namespace {

// Typed as an input method hands over Chinese text: one committed string.
void typeText(QWidget* box, const QString& text) {
  // Only a commit string is sent, the way an input method finishes Chinese text, rather than one
  // key press per character.
  QInputMethodEvent event;
  event.setCommitString(text);
  QCoreApplication::sendEvent(box, &event);
}

// A well-formed 15-digit number and its 18-character form.
const QString kFifteen = QStringLiteral("110101700101002");
const QString kEighteen = *IdentityNumber::toEighteen(kFifteen);

// An 18-character number whose check character is X.
QString numberEndingInX() {
  // Tries sequence numbers 100 to 999 after a fixed 14-digit prefix and returns the first 17
  // characters plus X whose check character is X, or an empty string if none gives X.
  for (int sequence = 100; sequence < 1000; ++sequence) {
    const QString first17 = QStringLiteral("21010219800202%1").arg(sequence);
    if (IdentityNumber::checkCharacter(first17) == u'X') return first17 + u'X';
  }
  return {};
}

void addPerson(const QSqlDatabase& db, qint64 key, const QString& name, const QString& number) {
  // Every person gets the type 身份证 and the same 登记时间.
  Sql::exec(db,
            QStringLiteral("insert into t_person(编号, 人员姓名, 证件类型, 证件号码, 登记时间) "
                           "values(?, ?, '身份证', ?, ?)"),
            {key, name, number, QDate(2006, 12, 8)});
}

// 1 张三丰 (18 digits), 2 张三 (15 digits), 3 李四 (ending in a small x), 4 王五 (an officer's
// number), 25 赵六 (none).
void fill(const QSqlDatabase& db) {
  addPerson(db, 1, QStringLiteral("张三丰"), QStringLiteral("110101196612011234"));
  addPerson(db, 2, QStringLiteral("张三"), kFifteen);
  // Stored in lower case, so a search typed with a capital X must still find it.
  addPerson(db, 3, QStringLiteral("李四"), numberEndingInX().toLower());
  addPerson(db, 4, QStringLiteral("王五"), QStringLiteral("军字第0025号"));
  addPerson(db, 25, QStringLiteral("赵六"), QString());
}

KeysetTableModel* modelOf(QWidget* list) {
  return child<KeysetTableModel>(list, QStringLiteral("Adodc1"));
}

// Keys in the model's row order, which the expected lists follow.
QList<qint64> keysShown(QWidget* list) {
  QList<qint64> keys;
  for (int row = 0; row < modelOf(list)->rowCount(); ++row)
    keys << modelOf(list)->keyAt(row).toLongLong();
  return keys;
}

}  // namespace

class PersonSearchTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { registerPersonsWindows(); }
  void cleanup() {
    // Closing every window after each test makes the next test open a new list on its own
    // database.
    WindowRegistry::closeAll();
    settle();
  }
  void searchBoxFindsByNameNumberOrIdentity_data();
  void searchBoxFindsByNameNumberOrIdentity();
  void searchFollowsTypingAndKeepsToTheList();
  void searchOfALargeRegisterShowsItsFirstRowsThenTheRest();
};

void PersonSearchTest::searchBoxFindsByNameNumberOrIdentity_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QList<qint64>>("found");
  // 三 appears inside both 张三丰 and 张三, so part of a name matches.
  QTest::newRow("one character of a name") << "三" << QList<qint64>{1, 2};
  QTest::newRow("two characters") << "张三" << QList<qint64>{1, 2};
  QTest::newRow("a whole name of three") << "张三丰" << QList<qint64>{1};
  // 25 finds only 赵六 by key, though 王五's number 军字第0025号 contains 25, so identity numbers match
  // only whole.
  QTest::newRow("编号") << "25" << QList<qint64>{25};
  QTest::newRow("18 digits stored") << "110101196612011234" << QList<qint64>{1};
  QTest::newRow("15 digits stored, 18 typed") << kEighteen << QList<qint64>{2};
  QTest::newRow("15 digits typed and stored") << kFifteen << QList<qint64>{2};
  QTest::newRow("small x stored, X typed") << numberEndingInX() << QList<qint64>{3};
  QTest::newRow("another kind of number") << "军字第0025号" << QList<qint64>{4};
  QTest::newRow("spaces around") << "  李四 " << QList<qint64>{3};
  QTest::newRow("nobody") << "钱七" << QList<qint64>{};
  // Quote and percent are taken as plain text: nobody matches and no message appears.
  QTest::newRow("quote and percent") << "张'%" << QList<qint64>{};
  // An emptied box brings back all five persons.
  QTest::newRow("emptied") << "" << QList<qint64>{1, 2, 3, 4, 25};
}

void PersonSearchTest::searchBoxFindsByNameNumberOrIdentity() {
  QFETCH(QString, typed);
  QFETCH(QList<qint64>, found);
  TestDatabase test;
  fill(test.db());
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  QVERIFY(QTest::qWaitForWindowActive(list));
  auto* box = child<QLineEdit>(list, QStringLiteral("txtFind"));
  auto* count = child<QLabel>(list, QStringLiteral("lblCount"));
  QVERIFY(box && count);
  QCOMPARE(count->text(), QStringLiteral("共5人"));
  // The box is reached from anywhere in the window with Alt+F.
  QTest::keyClick(list, Qt::Key_F, Qt::AltModifier);
  QTRY_VERIFY(box->hasFocus());
  typeText(box, QStringLiteral("王"));
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(keysShown(list), QList<qint64>{4});
  // Selecting all and pressing Backspace empties the box before the typed text goes in.
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  typeText(box, typed);
  QTest::keyClick(box, Qt::Key_Return);
  QCOMPARE(keysShown(list), found);
  QCOMPARE(count->text(), QStringLiteral("共%1人").arg(found.size()));
  // The first person found is the one 修改 and 删除 act on.
  if (!found.isEmpty()) QCOMPARE(list->currentId().value_or(-1), found.first());
  QVERIFY(messages.log().isEmpty());
}

// The list follows the typing once the clerk pauses, and keeps to the search when it reads
// the register again.
void PersonSearchTest::searchFollowsTypingAndKeepsToTheList() {
  TestDatabase test;
  fill(test.db());
  auto* list = WindowRegistry::show<FrmPersonManage>();
  QVERIFY(QTest::qWaitForWindowActive(list));
  auto* box = child<QLineEdit>(list, QStringLiteral("txtFind"));
  box->setFocus();
  typeText(box, QStringLiteral("张"));
  // No Return is pressed, so QTRY waits for the list to follow the typing by itself.
  QTRY_COMPARE(keysShown(list), (QList<qint64>{1, 2}));
  addPerson(test.db(), 30, QStringLiteral("张飞"), QString());
  // reload reads the register again with the search still applied, so the new 张飞, key 30, joins
  // the list.
  list->reload();
  QCOMPARE(keysShown(list), (QList<qint64>{1, 2, 30}));
  QCOMPARE(child<QLabel>(list, QStringLiteral("lblCount"))->text(), QStringLiteral("共3人"));
  box->clear();
  // Clearing the box shows all six persons again.
  QTRY_COMPARE(keysShown(list).size(), 6);
}

void PersonSearchTest::searchOfALargeRegisterShowsItsFirstRowsThenTheRest() {
  TestDatabase test;
  const int probeKeys = 2000;
  // Odd i gets 张 and even i gets 李, so 张 matches (5000 + 1) / 2 = 2500 persons.
  const int persons = probeKeys + 3000;
  {
    Transaction transaction(test.db());
    QSqlQuery insert =
        Sql::prepare(test.db(), QStringLiteral("insert into t_person(人员姓名) values(?)"));
    for (int i = 1; i <= persons; ++i)
      Sql::run(insert, QVariantList{QString((i % 2 ? QStringLiteral("张") : QStringLiteral("李")) +
                                            QString::number(i))});
    transaction.commit();
  }
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  auto* model = modelOf(list);
  // With no patience and 2,000 probe keys, the model shows what it found in the first probe before
  // it has everything: at least 1,000 rows of 张 but fewer than 2,500.
  model->setPatience(std::chrono::milliseconds(0));
  model->setProbeKeys(probeKeys);
  auto* box = child<QLineEdit>(list, QStringLiteral("txtFind"));
  box->setText(QStringLiteral("张"));
  QTest::keyClick(box, Qt::Key_Return);
  QVERIFY(model->rowCount() >= probeKeys / 2);
  QVERIFY(model->rowCount() < (persons + 1) / 2);
  // While rows are still arriving, the label says the search is still going rather than giving a
  // total.
  QVERIFY(child<QLabel>(list, QStringLiteral("lblCount"))->text().contains(u"仍在查找"));
  // Waits up to 30 seconds for the rest of the rows.
  QTRY_VERIFY_WITH_TIMEOUT(model->complete(), 30000);
  QCOMPARE(model->rowCount(), (persons + 1) / 2);
  QCOMPARE(child<QLabel>(list, QStringLiteral("lblCount"))->text(),
           QStringLiteral("共%1人").arg((persons + 1) / 2));
  QVERIFY(messages.log().isEmpty());
}

QTEST_MAIN(PersonSearchTest)
#include "tst_personsearch.moc"
