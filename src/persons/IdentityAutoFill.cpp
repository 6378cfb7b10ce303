#include "persons/IdentityAutoFill.h"

#include "data/IdentityNumber.h"

IdentityAutoFill::Fields IdentityAutoFill::apply(const QString& idType, const QString& number,
                                                 const Fields& shown, const QDate& today) {
  const bool sound = idType == QStringLiteral("身份证") &&
                     (number.size() == 18 || number.size() == 15) &&
                     IdentityNumber::problemOf(number, today) == IdentityNumber::Problem::None;
  const auto facts = sound ? IdentityNumber::factsOf(number) : std::nullopt;
  if (!facts) {
    // A number that no longer says anything takes back what it put in (a 15-digit prefix of
    // an 18-character number is a number of its own while it is typed).
    if (!filled_) return shown;
    Fields result = shown;
    if (shown.birthday == filled_->birthday) result.birthday = QDate();
    if (shown.sex == filled_->sex) result.sex.clear();
    if (shown.age == filled_->age) result.age.clear();
    filled_.reset();
    return result;
  }
  const Fields earlier = filled_.value_or(Fields{});
  const Fields derived{facts->birthday, facts->sex,
                       QString::number(IdentityNumber::ageOn(facts->birthday, today))};
  Fields result = shown;
  if (!shown.birthday.isValid() || shown.birthday == today ||
      (filled_ && shown.birthday == earlier.birthday))
    result.birthday = derived.birthday;
  if (shown.sex.isEmpty() || (filled_ && shown.sex == earlier.sex)) result.sex = derived.sex;
  if (shown.age.isEmpty() || (filled_ && shown.age == earlier.age)) result.age = derived.age;
  filled_ = derived;
  return result;
}
