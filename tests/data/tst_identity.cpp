/*
 * Checks IdentityNumber's functions with QtTest's data-driven tests: each *_data slot builds a
 * table of named rows, and QtTest runs the matching slot once per row, fetching the columns by
 * name and comparing them with what the code returns. problemOf sorts a number into a Problem and
 * reason turns that into its message; otherForms, factsOf and ageOn are each checked on their own
 * rows.
 */
#include <QtTest>

#include "data/IdentityNumber.h"

using IdentityNumber::Problem;

class IdentityTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void problemOf_data();
  void problemOf();
  void otherForms_data();
  void otherForms();
  void factsOfAValidNumber_data();
  void factsOfAValidNumber();
  void ageCountsWholeYears();
};

void IdentityTest::problemOf_data() {
  QTest::addColumn<QString>("number");
  QTest::addColumn<Problem>("problem");
  QTest::addColumn<QString>("reason");
  QTest::newRow("digit where X belongs")
      << "110105194912310029" << Problem::CheckCharacter << "校验位不对";
  QTest::newRow("valid X") << "11010519491231002X" << Problem::None << "";
  // A lower-case x in the last place is accepted just as an upper-case X is.
  QTest::newRow("lower-case x") << "11010519491231002x" << Problem::None << "";
  QTest::newRow("valid digit") << "440524188001010014" << Problem::None << "";
  QTest::newRow("wrong check") << "440524188001010015" << Problem::CheckCharacter << "校验位不对";
  QTest::newRow("too short") << "4405241880010100" << Problem::Length << "位数不对";
  QTest::newRow("too long") << "4405241880010100140" << Problem::Length << "位数不对";
  QTest::newRow("empty") << "" << Problem::Length << "位数不对";
  // A non-digit inside the number is reported as a Length problem, not a CheckCharacter one, so
  // the character check comes before the check digit is worked out.
  QTest::newRow("letter inside") << "4405241880O1010014" << Problem::Length << "位数不对";
  // February 30 fails, so the birth date is checked against the calendar, not only against the
  // range of months and days.
  QTest::newRow("bad date") << "440524188002300014" << Problem::BirthDate << "出生日期不对";
  QTest::newRow("month 13") << "440524188013010014" << Problem::BirthDate << "出生日期不对";
  // The 15-digit form has no check character, and row "15, woman" below shows its two-digit year
  // read as 1949.
  QTest::newRow("15-digit") << "110105491231002" << Problem::None << "";
  QTest::newRow("15-digit bad date") << "110105491331002" << Problem::BirthDate << "出生日期不对";
  // An X is allowed only as the last character of the 18-digit form.
  QTest::newRow("15 with letter") << "11010549123100X" << Problem::Length << "位数不对";
  // One valid number for each of the eleven check characters (worked out apart from the code, from
  // the weights), so that no entry of the table goes unchecked.
  QTest::newRow("valid, check 0") << "110105198001010040" << Problem::None << "";
  QTest::newRow("valid, check 1") << "110105198001010091" << Problem::None << "";
  QTest::newRow("valid, check 2") << "110105198001010032" << Problem::None << "";
  QTest::newRow("valid, check 3") << "110105198001010083" << Problem::None << "";
  QTest::newRow("valid, check 4") << "110105198001010024" << Problem::None << "";
  QTest::newRow("valid, check 5") << "110105198001010075" << Problem::None << "";
  QTest::newRow("valid, check 6") << "110105198001010016" << Problem::None << "";
  QTest::newRow("valid, check 7") << "110105198001010067" << Problem::None << "";
  QTest::newRow("valid, check 8") << "110105198001010198" << Problem::None << "";
  QTest::newRow("valid, check 9") << "110105198001010059" << Problem::None << "";
  QTest::newRow("valid, check X") << "11010519800101018X" << Problem::None << "";
}

void IdentityTest::problemOf() {
  QFETCH(QString, number);
  QFETCH(Problem, problem);
  QFETCH(QString, reason);
  QCOMPARE(IdentityNumber::problemOf(number), problem);
  // The reason depends only on the Problem, and Problem::None maps to an empty string.
  QCOMPARE(IdentityNumber::reason(IdentityNumber::problemOf(number)), reason);
}

void IdentityTest::otherForms_data() {
  QTest::addColumn<QString>("number");
  QTest::addColumn<QStringList>("forms");
  QTest::newRow("15 to 18") << "110105491231002" << QStringList{"11010519491231002X"};
  // The list is compared in order: first the other case of the check letter, then the short form.
  QTest::newRow("18 to 15 and case")
      << "11010519491231002X" << QStringList{"11010519491231002x", "110105491231002"};
  QTest::newRow("lower x") << "11010519491231002x"
                           << QStringList{"11010519491231002X", "110105491231002"};
  // The short form reads its year as 19xx, so a birth in 1880 cannot be written in it and nothing
  // is listed.
  QTest::newRow("born 1880 has no short form") << "440524188001010014" << QStringList{};
  QTest::newRow("not a number") << "12345" << QStringList{};
}

void IdentityTest::otherForms() {
  QFETCH(QString, number);
  QFETCH(QStringList, forms);
  QCOMPARE(IdentityNumber::otherForms(number), forms);
}

void IdentityTest::factsOfAValidNumber_data() {
  QTest::addColumn<QString>("number");
  QTest::addColumn<QDate>("birthday");
  QTest::addColumn<QString>("sex");
  // The expected sex follows the parity of the sequence digit before the check character: 2 gives
  // 女 and 1 gives 男.
  QTest::newRow("18, woman") << "11010519491231002X" << QDate(1949, 12, 31) << "女";
  QTest::newRow("18, man") << "440524188001010014" << QDate(1880, 1, 1) << "男";
  QTest::newRow("15, woman") << "110105491231002" << QDate(1949, 12, 31) << "女";
}

void IdentityTest::factsOfAValidNumber() {
  QFETCH(QString, number);
  QFETCH(QDate, birthday);
  QFETCH(QString, sex);
  const auto facts = IdentityNumber::factsOf(number);
  QVERIFY(facts);
  QCOMPARE(facts->birthday, birthday);
  QCOMPARE(facts->sex, sex);
  // factsOf gives an empty result when the check character is wrong, even though the date is
  // valid.
  QVERIFY(!IdentityNumber::factsOf(QStringLiteral("440524188001010015")));
}

void IdentityTest::ageCountsWholeYears() {
  // Whole years only: the day before the 36th birthday still counts 35, and the birthday itself
  // counts 36.
  QCOMPARE(IdentityNumber::ageOn(QDate(1970, 6, 15), QDate(2006, 6, 14)), 35);
  QCOMPARE(IdentityNumber::ageOn(QDate(1970, 6, 15), QDate(2006, 6, 15)), 36);
}

QTEST_GUILESS_MAIN(IdentityTest)
#include "tst_identity.moc"
