/*
 * Each method takes the next argument as the value of the option that next() just read, and on
 * failure leaves a line naming that option in error_.
 */
#include "cli/OptionValues.h"

#include "data/DateText.h"

bool OptionValues::text(const QString& option, QString& value) {
  if (args_.isEmpty()) {
    error_ = option + QStringLiteral(" needs a value");
    return false;
  }
  value = args_.takeFirst();
  return true;
}

// Example: "--from 2006-13-1" gives "--from needs a date such as 2006-12-8, not 2006-13-1".
bool OptionValues::date(const QString& option, QDate& date) {
  QString value;
  if (!text(option, value)) return false;
  date = DateText::parse(value);
  if (date.isValid()) return true;
  error_ = option + QStringLiteral(" needs a date such as 2006-12-8, not ") + value;
  return false;
}

bool OptionValues::key(const QString& option, std::optional<qint64>& key) {
  QString value;
  if (!text(option, value)) return false;
  bool ok = false;
  key = value.toLongLong(&ok);
  if (ok) return true;
  error_ = option + QStringLiteral(" needs a number (编号), not ") + value;
  return false;
}
