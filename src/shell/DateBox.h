#pragma once

#include <QDateEdit>

// A date picker that is one stop in the Tab order, like any other box: Tab and Shift+Tab leave it
// at once. Typing always starts at the year, wherever the cursor stood, and each part takes
// effect as it is complete: 1961 sets the year, 20051201 or 2005-12-1 (or 2005/12/1) the whole
// date. The arrow keys still step the part under the cursor.
class DateBox : public QDateEdit {
  Q_OBJECT

 public:
  explicit DateBox(QWidget* parent = nullptr);

  enum class Reading { Date, Pending, Refused };
  // What a typed text makes of `base`: its year, month and day as far as typed (Date); nothing
  // yet, e.g. half a year (Pending); or no date at all, e.g. month 13 (Refused).
  static Reading read(const QString& text, const QDate& base, QDate* date);

 protected:
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The blank of a box that may be empty (see OptionalDateEdit).
  bool isNoDate(const QDate& date) const;

  // What the clerk has typed since the box took the focus or last stepped, and the date then.
  QString typed_;
  QDate dateBeforeTyping_;
};
