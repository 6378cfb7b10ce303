#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// Dates as the system writes them for people.
namespace DateText {

// The short date form, e.g. 2006-12-8.
QString shortDate(const QDate& date);
// The long form, e.g. 2026年12月12日.
QString longDate(const QDate& date);
// A date written as text: the short form (2006-12-8, also with slashes or leading zeros) or
// ISO, optionally with a time; invalid for anything else.
QDate parse(const QString& text);
// Whether a date column can hold the date: the engines keep years 1 to 9999 only.
bool isStorable(const QDate& date);
// A date column's value (QDate, or ISO text from SQLite) as a date; invalid for Null.
QDate fromColumn(const QVariant& value);

}  // namespace DateText
