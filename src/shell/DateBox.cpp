/*
 * Turns typed digits and separators into a date as each key lands, instead of letting the date
 * edit fill the section under the cursor. keyPressEvent gathers a run of date characters in
 * typed_, remembers the date the run started from, and asks read what the run makes of that date.
 * A complete reading sets the date and a partial one is shown as typed. Any other key, a mouse
 * press or a return of the focus ends the run, so the next digit starts again at the year.
 */
#include "shell/DateBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace {

bool isDateCharacter(QChar c) {
  return c.isDigit() || c == u'-' || c == u'/' || c == u'.';
}

}  // namespace

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {}

// Parts not typed come from base. For example, "1961" over 2024-02-29 keeps month 2 and clamps day
// 29 to the 28 days of February 1961, giving 1961-02-28.
DateBox::Reading DateBox::read(const QString& text, const QDate& base, QDate* date) {
  static const QRegularExpression separator(QStringLiteral("[-/.]"));
  QStringList parts;
  if (text.contains(separator)) {
    parts = text.split(separator);
  } else {
    // Digits only: four for the year, two for the month, one or two for the day.
    parts << text.left(4);
    // A lone fifth digit adds no part, so "20051" still reads as the year 2005 until a sixth digit
    // gives the month.
    if (text.size() > 5) parts << text.mid(4, 2) << text.mid(6);
    if (text.size() > 8) return Reading::Refused;
  }
  if (parts.size() > 3) return Reading::Refused;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (parts.at(i).size() > (i == 0 ? 4 : 2)) return Reading::Refused;
  }
  if (parts.first().size() < 4) return parts.size() == 1 ? Reading::Pending : Reading::Refused;
  const int year = parts.at(0).toInt();
  // A lone 0 may still become 01-09.
  const int month = parts.size() > 1 ? parts.at(1).toInt() : 0;
  const int day = parts.size() > 2 ? parts.at(2).toInt() : 0;
  if (month > 12) return Reading::Refused;
  const QDate from = base.isValid() ? base : QDate::currentDate();
  const int m = month > 0 ? month : from.month();
  const int days = QDate(year, m, 1).daysInMonth();
  if (day > days) return Reading::Refused;
  *date = QDate(year, m, day > 0 ? day : std::min(from.day(), days));
  return date->isValid() ? Reading::Date : Reading::Refused;
}

bool DateBox::focusNextPrevChild(bool next) {
  // The date edit would walk its year, month and day first.
  return QWidget::focusNextPrevChild(next);
}

void DateBox::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool typing = text.size() == 1 && isDateCharacter(text.at(0)) &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!typing || isReadOnly()) {
    typed_.clear();
    QDateEdit::keyPressEvent(event);
    return;
  }
  event->accept();
  // A blank box gives no base, so read falls back to today.
  if (typed_.isEmpty()) dateBeforeTyping_ = isNoDate(date()) ? QDate() : date();
  QDate named;
  const QString typed = typed_ + text;
  const Reading reading = read(typed, dateBeforeTyping_, &named);
  // A refused key is swallowed and typed_ is kept, so the run goes on from its last good text.
  if (reading == Reading::Refused) return;
  typed_ = typed;
  if (reading == Reading::Date && named >= minimumDate() && named <= maximumDate() &&
      !isNoDate(named)) {
    setDate(named);
  }
  // Half a year shows as typed; left so, the box gives way to the date it held.
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(reading == Reading::Date ? textFromDateTime(dateTime()) : typed_);
}

bool DateBox::isNoDate(const QDate& date) const {
  return !specialValueText().isEmpty() && date == minimumDate();
}

void DateBox::focusInEvent(QFocusEvent* event) {
  typed_.clear();
  QDateEdit::focusInEvent(event);
}

void DateBox::mousePressEvent(QMouseEvent* event) {
  typed_.clear();
  QDateEdit::mousePressEvent(event);
}
