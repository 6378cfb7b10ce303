#include "import/CellNumbers.h"

#include <charconv>
#include <cmath>

namespace CellNumbers {

QString decimalText(double value) {
  if (value == 0) return QStringLiteral("0");  // also -0
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (result.ec != std::errc()) return QString::number(value, 'g', 17);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

bool isBuiltInDate(quint16 id) {
  return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 ||
         (id >= 50 && id <= 54) || id == 57 || id == 58;
}

bool formatShowsDate(const QString& format) {
  bool quoted = false;
  bool bracket = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (quoted) {
      quoted = c != u'"';
    } else if (bracket) {
      bracket = c != u']';
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u'[') {
      bracket = true;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'd' || c == u'D' || c == u'y' || c == u'Y') {
      return true;
    }
  }
  return false;
}

QDate serialDate(double serial, bool dates1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
  const qint64 day = qint64(std::floor(serial));
  if (dates1904) return QDate(1904, 1, 1).addDays(day);
  // The 1900 system counts a 29 February 1900 that never was.
  if (day >= 61) return QDate(1899, 12, 30).addDays(day);
  if (day == 60) return QDate(1900, 2, 28);
  return QDate(1899, 12, 31).addDays(day);
}

}  // namespace CellNumbers
