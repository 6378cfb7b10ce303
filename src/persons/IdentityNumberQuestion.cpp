/*
 * Asks once whether to keep a 身份证 number with a wrong check character or birth date, and remembers
 * each number the clerk kept.
 */
#include "persons/IdentityNumberQuestion.h"

#include "data/IdentityNumber.h"
#include "shell/Messages.h"

bool IdentityNumberQuestion::mayStore(const PersonRecord& person) {
  if (person.idType != QStringLiteral("身份证") || person.idNumber == accepted_) return true;
  const IdentityNumber::Problem problem = IdentityNumber::problemOf(person.idNumber);
  // Any other problem, such as a wrong length, is not asked about here.
  if (problem != IdentityNumber::Problem::CheckCharacter &&
      problem != IdentityNumber::Problem::BirthDate)
    return true;
  const QString text =
      QStringLiteral("证件号码%1，仍然保存吗？").arg(IdentityNumber::reason(problem));
  if (Messages::show(text, QStringLiteral("提示"), Messages::Buttons::YesNo,
                     Messages::Icon::Question) != Messages::Answer::Yes)
    return false;
  // Once kept, the same number passes silently until `forget()`.
  accepted_ = person.idNumber;
  return true;
}
