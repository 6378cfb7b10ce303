/*
 * Table-driven test of IdentityWarnings::of: each data row gives sheet rows that carry only a
 * document type and a number, together with the warnings expected for them. QCOMPARE on the whole
 * list means the count, the order and the text of every warning must all match.
 */
#include <QtTest>

#include "data/IdentityNumber.h"
#include "import/IdentityWarnings.h"

using IdentityWarnings::Warning;

namespace {

SheetRow row(int index, const QString& type, const QString& number) {
  SheetRow r;
  r.index = index;
  r.cells.resize(IdentityWarnings::kNumberPosition + 1);
  r.cells[IdentityWarnings::kTypePosition] = {SheetCell::Kind::Text, type, {}};
  r.cells[IdentityWarnings::kNumberPosition] = {SheetCell::Kind::Text, number, {}};
  return r;
}

}  // namespace

class IdentityWarningsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void warnings_data();
  void warnings();
};

void IdentityWarningsTest::warnings_data() {
  QTest::addColumn<QList<SheetRow>>("rows");
  QTest::addColumn<QList<Warning>>("expected");
  const QString id = QStringLiteral("身份证");
  QTest::newRow("valid and distinct")
      << QList<SheetRow>{row(1, id, "11010519491231002X"), row(2, id, "440524188001010014")}
      << QList<Warning>{};
  QTest::newRow("failing checks") << QList<SheetRow>{row(1, id, "1234"),
                                                     row(2, id, "440524188001010015"),
                                                     row(3, id, "440524188002300014")}
                                  << QList<Warning>{
                                         {2, 17, "证件号码“1234”位数不对"},
                                         {3, 17, "证件号码“440524188001010015”校验位不对"},
                                         {4, 17, "证件号码“440524188002300014”出生日期不对"}};
  // Builds an 18-character number from area 110105, the day as yyyyMMdd and sequence 002, followed
  // by the check character computed for those 17 characters, so only the date can make it fail.
  const auto bornOn = [](const QDate& day) -> QString {
    const QString first17 =
        QStringLiteral("110105") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("002");
    return first17 + IdentityNumber::checkCharacter(first17);
  };
  // Tomorrow and 9999-12-31 are both in the future and draw a date warning; today is accepted.
  const QString tomorrow = bornOn(QDate::currentDate().addDays(1));
  const QString today = bornOn(QDate::currentDate());
  QTest::newRow("born after today")
      << QList<SheetRow>{row(1, id, tomorrow), row(2, id, bornOn(QDate(9999, 12, 31))),
                         row(3, id, today)}
      << QList<Warning>{
             {2, 17, QStringLiteral("证件号码“%1”出生日期不对").arg(tomorrow)},
             {3, 17, QStringLiteral("证件号码“%1”出生日期不对").arg(bornOn(QDate(9999, 12, 31)))}};
  QTest::newRow("other document types are not checked")
      << QList<SheetRow>{row(1, QStringLiteral("军官证"), "1234")} << QList<Warning>{};
  // The same number counts twice even with a lower-case x or in its 15-digit form. 军官证 numbers are
  // also matched without regard to case. Each warning names the row where the number first
  // appeared.
  QTest::newRow("twice, also in the other form and case")
      << QList<SheetRow>{row(1, id, "11010519491231002X"), row(2, id, "11010519491231002x"),
                         row(3, id, "110105491231002"), row(4, QStringLiteral("军官证"), "A1"),
                         row(5, QStringLiteral("军官证"), "a1")}
      << QList<Warning>{{3, 17, "证件号码“11010519491231002x”与第2行相同"},
                        {4, 17, "证件号码“110105491231002”与第2行相同"},
                        {6, 17, "证件号码“a1”与第5行相同"}};
  // Empty numbers never count as duplicates of each other.
  QTest::newRow("empty numbers are not the same number")
      << QList<SheetRow>{row(1, id, ""), row(2, id, "")} << QList<Warning>{};
}

void IdentityWarningsTest::warnings() {
  QFETCH(QList<SheetRow>, rows);
  QFETCH(QList<Warning>, expected);
  QCOMPARE(IdentityWarnings::of(rows), expected);
}

QTEST_GUILESS_MAIN(IdentityWarningsTest)
#include "tst_identity_warnings.moc"
