/*
 * Turns the person list's search box text into a condition on persons. Text without a digit
 * becomes a part-of-name search built by PersonQueryBuilder with the given indexes. Text with a
 * digit becomes a match on 证件号码 in every form IdentityNumber offers, widened to 编号 when the text
 * is a plain positive number. Placeholders and values line up in the same order.
 */
#include "query/PersonSearch.h"

#include <QStringList>

#include "data/IdentityNumber.h"
#include "query/PersonCriteria.h"

namespace PersonSearch {
namespace {

bool hasDigit(const QString& text) {
  for (const QChar c : text)
    if (c.isDigit()) return true;
  return false;
}

}  // namespace

PersonQueryBuilder::Condition condition(const QString& text, NameGrams::Index nameIndex,
                                        ShortNameIndex::Kind shortIndex) {
  const QString typed = text.trimmed();
  // A default Condition has an empty where, so nothing restricts the rows.
  if (typed.isEmpty()) return {};
  if (!hasDigit(typed)) {
    PersonCriteria criteria;
    criteria.name = typed;
    criteria.substring = true;
    return PersonQueryBuilder::build(criteria, nameIndex, shortIndex);
  }
  // Each form through the 证件号码 index, the key through the table's own order.
  PersonQueryBuilder::Condition result;
  // The typed text comes first, and repeats from otherForms are dropped, so each form binds one
  // placeholder.
  QStringList forms{typed};
  for (const QString& form : IdentityNumber::otherForms(typed))
    if (!forms.contains(form)) forms << form;
  QStringList marks;
  for (const QString& form : forms) {
    marks << QStringLiteral("?");
    result.values << form;
  }
  result.where = QStringLiteral("证件号码 in (%1)").arg(marks.join(QStringLiteral(", ")));
  bool isKey = false;
  const qint64 key = typed.toLongLong(&isKey);
  // A leading zero, zero or a negative value is never taken as 编号: "0123" searches 证件号码 alone,
  // while "123" becomes (编号 = ? or 证件号码 in (…)) with 123 bound first.
  if (isKey && key > 0 && !typed.startsWith(u'0')) {
    result.where = QStringLiteral("(编号 = ? or %1)").arg(result.where);
    result.values.prepend(key);
  }
  return result;
}

}  // namespace PersonSearch
