#include "shell/OptionalDateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QSignalBlocker>

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : DateBox(parent) {
  // A blank, not an empty text: an empty special text would switch the empty look off.
  setSpecialValueText(QStringLiteral(" "));
  setCalendarPopup(true);
  calendarWidget()->installEventFilter(this);
}

void OptionalDateEdit::setPickableRange(const QDate& earliest, const QDate& latest) {
  setDateRange(earliest.addDays(-1), latest);
}

bool OptionalDateEdit::hasDate() const {
  return date() != minimumDate();
}

QDate OptionalDateEdit::optionalDate() const {
  return hasDate() ? date() : QDate();
}

void OptionalDateEdit::setOptionalDate(const QDate& date) {
  setDate(date.isValid() ? date : minimumDate());
}

void OptionalDateEdit::clear() {
  setDate(minimumDate());
}

void OptionalDateEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
    clear();
    event->accept();
    return;
  }
  DateBox::keyPressEvent(event);
}

void OptionalDateEdit::stepBy(int steps) {
  if (!hasDate()) {
    setDate(QDate::currentDate());
    return;
  }
  DateBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled OptionalDateEdit::stepEnabled() const {
  if (!hasDate()) return StepUpEnabled | StepDownEnabled;
  return DateBox::stepEnabled();
}

bool OptionalDateEdit::eventFilter(QObject* watched, QEvent* event) {
  // The calendar of an empty box opens on today, not on the "no date" day; the box stays empty
  // until a day is picked.
  if (watched == calendarWidget() && event->type() == QEvent::Show && !hasDate()) {
    const QSignalBlocker quiet(calendarWidget());
    calendarWidget()->setSelectedDate(QDate::currentDate());
  }
  return DateBox::eventFilter(watched, event);
}
