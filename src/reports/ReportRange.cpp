#include "reports/ReportRange.h"

#include <QStringList>

ReportRange::Condition ReportRange::condition() const {
  QStringList parts;
  Condition result;
  const auto add = [&](const QString& part, const QVariant& value) {
    parts << part;
    result.values << value;
  };
  if (registeredFrom.isValid()) add(QStringLiteral("登记时间 >= ?"), registeredFrom);
  if (registeredTo.isValid()) add(QStringLiteral("登记时间 <= ?"), registeredTo);
  if (firstKey) add(QStringLiteral("编号 >= ?"), *firstKey);
  if (lastKey) add(QStringLiteral("编号 <= ?"), *lastKey);
  if (issuedOnly) add(QStringLiteral("是否办理 = ?"), true);
  result.where = parts.join(QStringLiteral(" AND "));
  return result;
}
