/*
 * Checks a 15- or 18-character identity number and reads the birth date and sex from it. problemOf
 * is the gate: otherForms and factsOf return nothing for a number it rejects, and toEighteen
 * converts only a sound 15-character one. The birth date is read in 18-character digit order
 * through birthDigits.
 */
#include "data/IdentityNumber.h"

namespace IdentityNumber {
namespace {

bool allDigits(QStringView text) {
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Expects eight digits as yyyyMMdd. A date that does not exist, such as 20060230, gives an invalid
// date.
QDate birthdayIn(QStringView eightDigits) {
  const QDate date(eightDigits.mid(0, 4).toInt(), eightDigits.mid(4, 2).toInt(),
                   eightDigits.mid(6, 2).toInt());
  // Nobody on the register was born before the number's own century began.
  return date.isValid() && date.year() >= 1800 ? date : QDate();
}

// The birth date digits in 18-character order, for either well-shaped form.
QString birthDigits(const QString& number) {
  // A 15-character number holds a two-digit year at 6 and 7, so 19 is put in front of its six date
  // digits.
  return number.size() == 15 ? QStringLiteral("19") + number.mid(6, 6) : number.mid(6, 8);
}

}  // namespace

// The first 17 characters must be digits; problemOf checks this before it calls here. Their
// weighted sum modulo 11 picks one of the 11 characters of kCharacters.
QChar checkCharacter(QStringView first17) {
  static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (first17.at(i).unicode() - '0') * kWeights[i];
  static const char kCharacters[] = "10X98765432";
  return QLatin1Char(kCharacters[sum % 11]);
}

Problem problemOf(const QString& number, const QDate& today) {
  if (number.size() == 15) {
    // Length also covers a character that is not a digit. Only the last of 18 characters may be X
    // or x.
    if (!allDigits(number)) return Problem::Length;
  } else if (number.size() == 18) {
    const QChar last = number.at(17).toUpper();
    if (!allDigits(QStringView(number).left(17)) ||
        !(last == QLatin1Char('X') || allDigits(QStringView(number).right(1))))
      return Problem::Length;
  } else {
    return Problem::Length;
  }
  const QDate birthday = birthdayIn(birthDigits(number));
  if (!birthday.isValid() || birthday > today) return Problem::BirthDate;
  if (number.size() == 18 &&
      checkCharacter(QStringView(number).left(17)) != number.at(17).toUpper())
    return Problem::CheckCharacter;
  return Problem::None;
}

QString reason(Problem problem) {
  switch (problem) {
    case Problem::None:
      return {};
    case Problem::Length:
      return QStringLiteral("位数不对");
    case Problem::CheckCharacter:
      return QStringLiteral("校验位不对");
    case Problem::BirthDate:
      return QStringLiteral("出生日期不对");
  }
  return {};
}

std::optional<QString> toEighteen(const QString& fifteen) {
  if (fifteen.size() != 15 || problemOf(fifteen) != Problem::None) return std::nullopt;
  const QString first17 = fifteen.left(6) + QStringLiteral("19") + fifteen.mid(6);
  return first17 + checkCharacter(first17);
}

QStringList otherForms(const QString& number) {
  if (problemOf(number) != Problem::None) return {};
  if (number.size() == 15) return {*toEighteen(number)};
  QStringList forms;
  // These are the forms another record may hold for the same person: the other case of a final X,
  // and, for a birth year in the 1900s, the 15-character form, which drops the 19 and the check
  // character.
  if (number.at(17) == QLatin1Char('X')) forms << number.left(17) + QLatin1Char('x');
  if (number.at(17) == QLatin1Char('x')) forms << number.left(17) + QLatin1Char('X');
  if (number.mid(6, 2) == QLatin1String("19")) forms << number.left(6) + number.mid(8, 9);
  return forms;
}

std::optional<Facts> factsOf(const QString& number) {
  if (problemOf(number) != Problem::None) return std::nullopt;
  // The digit before the check character, or the last digit of a 15-character number, is odd for
  // 男.
  const QChar order = number.at(number.size() == 15 ? 14 : 16);
  return Facts{birthdayIn(birthDigits(number)),
               (order.unicode() - '0') % 2 == 1 ? QStringLiteral("男") : QStringLiteral("女")};
}

int ageOn(const QDate& birthday, const QDate& today) {
  int years = today.year() - birthday.year();
  // Before this year's birthday, one year is taken off. A birthday on 29 February counts as
  // reached on 1 March in other years.
  if (today.month() < birthday.month() ||
      (today.month() == birthday.month() && today.day() < birthday.day()))
    --years;
  return years;
}

}  // namespace IdentityNumber
