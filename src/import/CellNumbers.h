#pragma once

#include <QDate>
#include <QString>

// How workbooks show their numbers: as decimal text, or as dates when their number format
// says so. Shared by the .xls and .xlsx readers, so both give a cell the same text.
namespace CellNumbers {

// The shortest exact decimal text of a number (35, 13800000000, 0.1).
QString decimalText(double value);
// Built-in number formats that show a date (the Chinese ones included).
bool isBuiltInDate(quint16 id);
// A format shows a date when, outside quoted text, escapes and [..] sections, it has a day,
// month or year code (m and mm next to hours or seconds are minutes). Time-only formats stay
// numbers.
bool formatShowsDate(const QString& format);
// The day of a serial date number in the 1900 or the 1904 date system; invalid when out of
// range.
QDate serialDate(double serial, bool dates1904);
// A serial date number in [0, 1), a time of day without a day, as hh:mm:ss (to the nearest
// second); a null text for any other number.
QString timeOfDay(double serial);

}  // namespace CellNumbers
