/*
 * Reads dates typed by people or stored by the engines, and writes the two forms shown to people.
 * parse tries a hand-read short form first and then Qt's formats. fromColumn passes any column
 * value that is not already a date to parse.
 */
#include "data/DateText.h"

#include <QDateTime>

namespace DateText {
namespace {

// The digits of text[from, to) as a number, or -1 when any is no digit.
int digits(const QString& text, qsizetype from, qsizetype to) {
  int value = 0;
  for (qsizetype i = from; i < to; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// The short form (2006-12-8, 2006/12/8, leading zeros allowed) read by hand: Qt's format
// parser costs more than the rest of an imported row. Anything else is left to Qt.
QDate shortForm(const QString& text) {
  // A short form is 8 to 10 characters with a four-digit year. For 2006-12-8 the separator sits at
  // 4 and the second one at 7, so month 12 comes from [5,7) and day 8 from [8,9). A one- or
  // two-digit month keeps second at 6 or 7, and the day stays 1 or 2 digits long.
  if (text.size() < 8 || text.size() > 10) return {};
  const QChar separator = text.at(4);
  if (separator != u'-' && separator != u'/') return {};
  const qsizetype second = text.indexOf(separator, 5);
  if (second < 6 || second > 7 || text.size() - second < 2 || text.size() - second > 3) return {};
  const int year = digits(text, 0, 4), month = digits(text, 5, second),
            day = digits(text, second + 1, text.size());
  if (year < 0 || month < 0 || day < 0) return {};
  // An impossible date such as 2006-13-1 is invalid here, and it then fails Qt's formats too.
  return QDate(year, month, day);
}

}  // namespace

QDate parse(const QString& text) {
  const QString trimmed = text.trimmed();
  if (const QDate date = shortForm(trimmed); date.isValid()) return date;
  for (const QString& format : {QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")}) {
    const QDate date = QDate::fromString(trimmed, format);
    if (date.isValid()) return date;
  }
  QDate date = QDate::fromString(trimmed, Qt::ISODate);
  if (!date.isValid()) {
    QString iso = trimmed;
    // Qt's ISO parser wants a T between date and time, so 2006-12-08 10:30 is read as
    // 2006-12-08T10:30.
    if (iso.size() > 10 && iso.at(10) == u' ') iso[10] = u'T';
    date = QDateTime::fromString(iso, Qt::ISODate).date();
  }
  return date;
}

QString shortDate(const QDate& date) {
  if (!date.isValid()) return {};
  return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString longDate(const QDate& date) {
  if (!date.isValid()) return {};
  return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

bool isStorable(const QDate& date) {
  return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

QDate fromColumn(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return {};
  if (value.metaType().id() == QMetaType::QDate) return value.toDate();
  if (value.metaType().id() == QMetaType::QDateTime) return value.toDateTime().date();
  return parse(value.toString());
}

}  // namespace DateText
