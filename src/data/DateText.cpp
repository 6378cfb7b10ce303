#include "data/DateText.h"

namespace DateText {

QString shortDate(const QDate& date) {
  if (!date.isValid()) return {};
  return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString longDate(const QDate& date) {
  if (!date.isValid()) return {};
  return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QDate fromColumn(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return {};
  if (value.metaType().id() == QMetaType::QDate) return value.toDate();
  if (value.metaType().id() == QMetaType::QDateTime) return value.toDateTime().date();
  const QString text = value.toString().trimmed();
  QDate date = QDate::fromString(text.left(10), Qt::ISODate);
  if (!date.isValid()) date = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
  return date;
}

}  // namespace DateText
