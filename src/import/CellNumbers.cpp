#include "import/CellNumbers.h"

#include <QTime>
#include <algorithm>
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

// Codes are read as Excel reads them: m and mm are minutes right after an hour or right before
// seconds, and a month anywhere else; mmm and longer are always months.
bool formatShowsDate(const QString& format) {
  QChar previous;           // the last hour, minute or second code ('h', 'm', 's')
  bool maybeMonth = false;  // an m or mm that seconds after it would make minutes
  const auto starts = [&](qsizetype at, QLatin1StringView text) {
    return QStringView(format).mid(at, text.size()).compare(text, Qt::CaseInsensitive) == 0;
  };
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i).toLower();
    if (c == u'"') {
      const qsizetype end = format.indexOf(u'"', i + 1);
      if (end < 0) break;
      i = end;
    } else if (c == u'[') {
      // Colours, locales and conditions, or elapsed time ([h], [mm], [ss]).
      const qsizetype end = format.indexOf(u']', i + 1);
      if (end < 0) break;
      const QString inside = format.mid(i + 1, end - i - 1).toLower();
      if (!inside.isEmpty() && inside.count(inside.at(0)) == inside.size() &&
          (inside.at(0) == u'h' || inside.at(0) == u'm' || inside.at(0) == u's')) {
        if (inside.at(0) == u's') maybeMonth = false;
        previous = inside.at(0);
      }
      i = end;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'd' || c == u'y') {
      return true;
    } else if (starts(i, QLatin1StringView("am/pm"))) {
      i += 4;
    } else if (starts(i, QLatin1StringView("a/p"))) {
      i += 2;
    } else if (c == u'h') {
      if (maybeMonth) return true;
      previous = u'h';
    } else if (c == u's') {
      maybeMonth = false;
      previous = u's';
    } else if (c == u'm') {
      qsizetype run = 1;
      while (i + run < format.size() && format.at(i + run).toLower() == u'm') ++run;
      i += run - 1;
      if (run >= 3 || maybeMonth) return true;
      maybeMonth = previous != u'h';
      previous = u'm';
    }
  }
  return maybeMonth;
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

QString timeOfDay(double serial) {
  if (!(serial >= 0 && serial < 1)) return {};
  const int seconds = std::min(86399, int(std::lround(serial * 86400)));
  return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace CellNumbers
