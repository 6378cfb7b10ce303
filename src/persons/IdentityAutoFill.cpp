#include "persons/IdentityAutoFill.h"

#include "data/IdentityNumber.h"

IdentityAutoFill::Fields IdentityAutoFill::apply(const QString& idType, const QString& number,
                                                 const Fields& shown, const QDate& today) {
  if (idType != QStringLiteral("身份证") || number.size() != 18) return shown;
  const auto facts = IdentityNumber::factsOf(number);
  if (!facts) return shown;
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
