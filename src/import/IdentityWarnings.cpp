#include "import/IdentityWarnings.h"

#include <QHash>

#include "data/IdentityNumber.h"

namespace IdentityWarnings {
namespace {

// One text for every form of the same number.
QString sameNumberKey(const QString& number) {
  if (number.size() == 15)
    if (const auto eighteen = IdentityNumber::toEighteen(number)) return *eighteen;
  return number.toUpper();
}

}  // namespace

QList<Warning> of(const QList<SheetRow>& rows) {
  QList<Warning> warnings;
  QHash<QString, int> firstRowOf;
  for (const SheetRow& row : rows) {
    const int sheetRow = row.index + 1;
    const QString number = row.cell(kNumberPosition).text.trimmed();
    if (number.isEmpty()) continue;
    if (row.cell(kTypePosition).text.trimmed() == QStringLiteral("身份证")) {
      const auto problem = IdentityNumber::problemOf(number);
      if (problem != IdentityNumber::Problem::None)
        warnings.append(
            {sheetRow, kNumberPosition,
             QStringLiteral("证件号码“%1”%2").arg(number, IdentityNumber::reason(problem))});
    }
    const QString key = sameNumberKey(number);
    const auto first = firstRowOf.constFind(key);
    if (first == firstRowOf.constEnd())
      firstRowOf.insert(key, sheetRow);
    else
      warnings.append({sheetRow, kNumberPosition,
                       QStringLiteral("证件号码“%1”与第%2行相同").arg(number).arg(*first)});
  }
  return warnings;
}

}  // namespace IdentityWarnings
