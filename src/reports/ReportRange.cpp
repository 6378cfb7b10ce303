/*
 * Turns a ReportRange into SQL and into words. condition() joins one "?" test per set bound with
 * AND and lists the values in the same order. words() states the same bounds for the log, each
 * pair of ends through between().
 */
#include "reports/ReportRange.h"

#include <QStringList>

#include "data/DateText.h"

namespace {

// "从至" words for one bound pair: both ends, one end, or nothing.
QString between(const QString& what, const QString& from, const QString& to) {
  // Example: between("编号", "10", "") gives 编号10起.
  if (!from.isEmpty() && !to.isEmpty()) return QStringLiteral("%1%2至%3").arg(what, from, to);
  if (!from.isEmpty()) return QStringLiteral("%1%2起").arg(what, from);
  if (!to.isEmpty()) return QStringLiteral("%1至%2").arg(what, to);
  return {};
}

}  // namespace

ReportRange::Condition ReportRange::condition() const {
  QStringList parts;
  Condition result;
  // Parts and values grow together, so the nth "?" takes the nth value.
  const auto add = [&](const QString& part, const QVariant& value) {
    parts << part;
    result.values << value;
  };
  if (registeredFrom.isValid()) add(QStringLiteral("登记时间 >= ?"), registeredFrom);
  if (registeredTo.isValid()) add(QStringLiteral("登记时间 <= ?"), registeredTo);
  if (firstKey) add(QStringLiteral("编号 >= ?"), *firstKey);
  if (lastKey) add(QStringLiteral("编号 <= ?"), *lastKey);
  if (issuedOnly) add(QStringLiteral("是否办理 = ?"), true);
  // No bounds give an empty where.
  result.where = parts.join(QStringLiteral(" AND "));
  return result;
}

QString ReportRange::words() const {
  QStringList parts;
  const auto day = [](const QDate& date) {
    return date.isValid() ? DateText::shortDate(date) : QString();
  };
  const auto key = [](const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QString();
  };
  // A pair with neither end gives empty text and is dropped.
  for (const QString& part :
       {between(QStringLiteral("登记时间"), day(registeredFrom), day(registeredTo)),
        between(QStringLiteral("编号"), key(firstKey), key(lastKey))})
    if (!part.isEmpty()) parts << part;
  if (issuedOnly) parts << QStringLiteral("只含已取证人员");
  // The parts are joined with a full-width comma.
  return parts.isEmpty() ? QStringLiteral("全部") : parts.join(QStringLiteral("，"));
}
