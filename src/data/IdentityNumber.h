#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The resident identity number (证件类型 身份证): 18 characters whose last is the ISO 7064
// MOD 11-2 check character (X in either case) with the birth date at 7–14, or the older
// 15-digit form with a two-digit year of the 1900s and no check character.
namespace IdentityNumber {

enum class Problem { None, Length, CheckCharacter, BirthDate };

// What is wrong with the number; None for a well-formed 15- or 18-character number. A birth
// date after `today` is wrong like a day that does not exist.
Problem problemOf(const QString& number, const QDate& today = QDate::currentDate());
// The clerk's short words for a problem (位数不对 / 校验位不对 / 出生日期不对); empty for None.
QString reason(Problem problem);
// The check character for the first 17 digits.
QChar checkCharacter(QStringView first17);
// The 18-character form of a well-formed 15-digit number: 19 inserted before the year and the
// check character added.
std::optional<QString> toEighteen(const QString& fifteen);
// The other ways the same person's number may be stored: the 15-digit form of an 18-character
// number of the 1900s and the reverse, and the other case of a final x. Empty when the number
// is not well-formed.
QStringList otherForms(const QString& number);

struct Facts {
  QDate birthday;
  QString sex;  // 男 or 女
};
// Birth date and sex carried by a well-formed number.
std::optional<Facts> factsOf(const QString& number);
// Whole years from the birthday to `today`.
int ageOn(const QDate& birthday, const QDate& today);

}  // namespace IdentityNumber
