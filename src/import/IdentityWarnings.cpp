/*
 * Collector turns rows into warnings one at a time. It keeps each number's first sheet row under a
 * single form shared by its 15- and 18-character spellings. of() feeds a whole list of rows
 * through one Collector.
 */
#include "import/IdentityWarnings.h"

#include "data/IdentityNumber.h"

namespace IdentityWarnings {
namespace {

// One text for every form of the same number.
QString sameNumberKey(const QString& number) {
  // Only a 15-character number that toEighteen can convert is widened; upper case folds x into X.
  if (number.size() == 15)
    if (const auto eighteen = IdentityNumber::toEighteen(number)) return *eighteen;
  return number.toUpper();
}

}  // namespace

void Collector::take(const SheetRow& row) {
  const int sheetRow = row.index + 1;
  const QString number = row.cell(kNumberPosition).text.trimmed();
  if (number.isEmpty()) return;
  if (row.cell(kTypePosition).text.trimmed() == QStringLiteral("身份证")) {
    const auto problem = IdentityNumber::problemOf(number);
    if (problem != IdentityNumber::Problem::None)
      warnings_.append(
          {sheetRow, kNumberPosition,
           QStringLiteral("证件号码“%1”%2").arg(number, IdentityNumber::reason(problem))});
  }
  const QString key = sameNumberKey(number);
  const auto first = firstRowOf_.constFind(key);
  // Only the first row is kept, so rows 5 and 9 that repeat row 2 both name row 2.
  if (first == firstRowOf_.constEnd())
    firstRowOf_.insert(key, sheetRow);
  else
    warnings_.append({sheetRow, kNumberPosition,
                      QStringLiteral("证件号码“%1”与第%2行相同").arg(number).arg(*first)});
}

QList<Warning> of(const QList<SheetRow>& rows) {
  Collector collector;
  for (const SheetRow& row : rows) collector.take(row);
  return collector.warnings();
}

}  // namespace IdentityWarnings
