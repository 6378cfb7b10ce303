/*
 * Asks the clerk before a person is stored whose 证件号码 another stored person already holds. An
 * empty number, or no other holder, lets the store go ahead without any question.
 */
#include "persons/DuplicateNumberQuestion.h"

#include "persons/PersonStore.h"
#include "shell/Messages.h"

namespace DuplicateNumberQuestion {

bool mayStore(const QSqlDatabase& db, const PersonRecord& person, qint64 exceptId) {
  if (person.idNumber.isEmpty()) return true;
  // `exceptId` keeps the person being edited from matching their own stored number. The entry
  // window passes the default 0.
  const auto other = PersonStore(db).findAnotherWithIdNumber(person.idNumber, exceptId);
  if (!other) return true;
  const QString text = QStringLiteral("证件号码%1已属于编号为%2的%3，仍然保存吗?")
                           .arg(other->idNumber)
                           .arg(other->id)
                           .arg(other->name);
  return Messages::show(text, QStringLiteral("提示"), Messages::Buttons::YesNo,
                        Messages::Icon::Question) == Messages::Answer::Yes;
}

}  // namespace DuplicateNumberQuestion
