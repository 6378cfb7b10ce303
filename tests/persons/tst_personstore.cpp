/*
 * Checks that PersonStore writes and reads every PersonRecord field unchanged, and that
 * PersonPanel shows a record and gives it back with only the identity number trimmed. It also
 * covers empty form fields stored as empty strings, null columns shown as empty boxes, update
 * keeping 是否办理, and update and remove returning false for a row that is not there.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include "data/SqlQuery.h"
#include "persons/PersonPanel.h"
#include "persons/PersonStore.h"
#include "shell/OptionalDateEdit.h"
#include "support/TestDatabase.h"

class PersonStoreTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void storeAndPanelRoundTripEveryField();
  void emptyBoxesAreEmptyStringsAndNullsShowEmpty();
  void updateKeepsIssueStateAndMissingRowsAreReported();

 private:
  static PersonRecord sample();
};

// The values test awkward cases: a quote in the name, a title outside the panel's list, an
// identity number padded with blanks, and a two-line remark.
PersonRecord PersonStoreTest::sample() {
  PersonRecord p;
  p.name = QStringLiteral("O'Brien 张");
  p.sex = QStringLiteral("男");
  p.age = QStringLiteral("四十");
  p.birthday = QDate(1966, 3, 9);
  p.formerEmployer = QStringLiteral("第一纺织厂");
  p.title = QStringLiteral("不在列表的职称");
  p.laidOff = QDate(2005, 7, 1);
  p.reason = QStringLiteral("企业改制");
  p.city = QStringLiteral("沈阳");
  p.district = QStringLiteral("铁西区");
  p.address = QStringLiteral("建设路 1 号");
  p.postcode = QStringLiteral("110021");
  p.homePhone = QStringLiteral("024-1234567");
  p.mobile = QStringLiteral("13800000000");
  p.registered = QDate(2006, 12, 8);
  p.idType = QStringLiteral("护照");
  p.idNumber = QStringLiteral(" 21010219660309123X ");
  p.remarks = QStringLiteral("第一行\n第二行");
  return p;
}

void PersonStoreTest::storeAndPanelRoundTripEveryField() {
  TestDatabase test;
  PersonStore store(test.db());
  const PersonRecord written = sample();
  const qint64 id = store.insert(written);
  QVERIFY(id > 0);
  PersonRecord read = *store.findById(id);
  PersonRecord expected = written;
  expected.id = id;
  QCOMPARE(read, expected);
  // findByIdNumber matches the stored text exactly, blanks included, so the trimmed number finds
  // nothing.
  QCOMPARE(store.findByIdNumber(written.idNumber)->id, id);
  QVERIFY(!store.findByIdNumber(written.idNumber.trimmed()));

  PersonPanel panel;
  panel.setTitles({QStringLiteral("工程师")});
  panel.showPerson(read);
  PersonRecord shown = panel.person();
  shown.id = id;
  // What the panel gives back has the identity number without blanks around it.
  expected.idNumber = expected.idNumber.trimmed();
  QCOMPARE(shown, expected);
  // The outside title comes back through person() yet is not added as an item: the combo still
  // holds only 工程师.
  QCOMPARE(panel.txtZc->count(), 1);
}

void PersonStoreTest::emptyBoxesAreEmptyStringsAndNullsShowEmpty() {
  TestDatabase test;
  PersonStore store(test.db());
  PersonPanel panel;
  // A blank panel's text fields are stored as empty strings, not nulls.
  const qint64 id = store.insert(panel.person());
  QCOMPARE(
      test.count(QStringLiteral("t_person where 人员姓名 = '' and 备注 = '' and 证件号码 = ''")),
      1);
  // A new form's birth date is empty, not today.
  QCOMPARE(store.findById(id)->birthday, QDate());

  // A row with only a key has null columns, which the panel must show as empty boxes and an empty
  // date.
  Sql::exec(test.db(), QStringLiteral("insert into t_person(编号) values(?)"), {id + 10});
  const PersonRecord nulls = *store.findById(id + 10);
  panel.showPerson(nulls);
  QCOMPARE(panel.txtName->text(), QString());
  QCOMPARE(panel.txtBirthday->optionalDate(), QDate());
}

void PersonStoreTest::updateKeepsIssueStateAndMissingRowsAreReported() {
  TestDatabase test;
  PersonStore store(test.db());
  const qint64 id = store.insert(sample());
  // Sets 是否办理 on every row, which here means just this one, before the update.
  Sql::exec(test.db(), QStringLiteral("update t_person set 是否办理 = true"));
  PersonRecord changed = sample();
  changed.age = QStringLiteral("41");
  QVERIFY(store.update(id, changed));
  QCOMPARE(store.findById(id)->age, QStringLiteral("41"));
  QVERIFY(store.findById(id)->issued);
  // Key id + 1 was never inserted, so update reports false.
  QVERIFY(!store.update(id + 1, changed));
  QVERIFY(store.remove(id));
  // A second remove of the same key finds no row and returns false.
  QVERIFY(!store.remove(id));
}

QTEST_MAIN(PersonStoreTest)
#include "tst_personstore.moc"
