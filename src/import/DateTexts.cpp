/*
 * Gives each day one cached short date text, made once by DateText::shortDate and handed back on
 * every later request.
 */
#include "import/DateTexts.h"

#include "data/DateText.h"

namespace {

const qint64 kFirst = QDate(1900, 1, 1).toJulianDay();
const qint64 kEnd = QDate(2100, 1, 1).toJulianDay();

}  // namespace

QString DateTexts::text(const QDate& date) {
  const qint64 day = date.toJulianDay();
  if (day < kFirst || day >= kEnd) {
    auto text = far_.constFind(day);
    if (text == far_.constEnd()) text = far_.insert(day, DateText::shortDate(date));
    return text.value();
  }
  // Sized on first use to one slot per day, 73,049 of them; a null text marks a day whose text is
  // not yet made.
  if (near_.empty()) near_.resize(static_cast<size_t>(kEnd - kFirst));
  QString& text = near_[static_cast<size_t>(day - kFirst)];
  if (text.isNull()) text = DateText::shortDate(date);
  return text;
}
