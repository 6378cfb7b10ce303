#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// One value of an exported table, typed so that a workbook keeps it as what it is: a text stays
// a text however many digits it holds, a date becomes a date cell.
struct TableCell {
  enum class Kind { Empty, Text, Number, Date };

  Kind kind = Kind::Empty;
  QByteArray text;  // UTF-8, as both file formats hold it
  double number = 0;
  QDate date;

  static TableCell empty() { return {}; }
  // An empty text is an empty cell.
  static TableCell ofText(const QString& value) { return ofUtf8(value.toUtf8()); }
  static TableCell ofUtf8(const QByteArray& value) {
    return value.isEmpty() ? TableCell{} : TableCell{Kind::Text, value, 0, {}};
  }
  static TableCell ofNumber(double value) { return {Kind::Number, {}, value, {}}; }
  // An invalid date is an empty cell.
  static TableCell ofDate(const QDate& value) {
    return value.isValid() ? TableCell{Kind::Date, {}, 0, value} : TableCell{};
  }
};
