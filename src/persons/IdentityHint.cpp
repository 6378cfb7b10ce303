/*
 * Produces the red hint beside 证件号码, only for a 身份证 number that is not empty.
 */
#include "persons/IdentityHint.h"

#include "data/IdentityNumber.h"

namespace IdentityHint {

QString reasonFor(const QString& idType, const QString& number) {
  if (idType != QStringLiteral("身份证") || number.isEmpty()) return {};
  return IdentityNumber::reason(IdentityNumber::problemOf(number));
}

}  // namespace IdentityHint
