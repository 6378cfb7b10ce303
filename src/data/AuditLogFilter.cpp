/*
 * Builds the log filter's SQL condition and its bound values. condition and values test the same
 * fields in the same order, so each "?" lines up with its value.
 */
#include "data/AuditLogFilter.h"

#include <QStringList>

namespace {

// The log's times are local 'yyyy-MM-dd HH:mm:ss', compared as such on both engines.
QString dayStart(const QDate& day) {
  return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

}  // namespace

QString AuditLogFilter::condition() const {
  QStringList conditions;
  if (!account.isEmpty()) conditions << QStringLiteral("账号 = ?");
  if (!action.isEmpty()) conditions << QStringLiteral("操作 = ?");
  if (from.isValid()) conditions << QStringLiteral("时间 >= ?");
  if (to.isValid()) conditions << QStringLiteral("时间 < ?");
  return conditions.join(QStringLiteral(" AND "));
}

QString AuditLogFilter::whereClause() const {
  const QString where = condition();
  return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
}

QVariantList AuditLogFilter::values() const {
  QVariantList result;
  if (!account.isEmpty()) result << account;
  if (!action.isEmpty()) result << action;
  if (from.isValid()) result << dayStart(from);
  // The end bound is the start of the day after to, compared with a strict "<", so the whole last
  // day is included. For example, a to of the 5th gives "< the 6th 00:00:00".
  if (to.isValid()) result << dayStart(to.addDays(1));
  return result;
}
