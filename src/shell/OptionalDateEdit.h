#pragma once

#include "shell/DateBox.h"

// A date picker that may also hold no date, for a date a record may lack: it then shows empty.
// The day before the earliest pickable date stands for "no date". Delete or Backspace empties
// it; picking from the calendar, typing a whole date or stepping gives it a date again (from an
// empty box, stepping starts at today).
class OptionalDateEdit : public DateBox {
  Q_OBJECT

 public:
  explicit OptionalDateEdit(QWidget* parent = nullptr);

  // The range the clerk picks from; the day before `earliest` is kept for "no date".
  void setPickableRange(const QDate& earliest, const QDate& latest);
  bool hasDate() const;
  // The date shown, or an invalid date when the box is empty.
  QDate optionalDate() const;
  // Shows the date, or empties the box for an invalid date.
  void setOptionalDate(const QDate& date);
  void clear() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
