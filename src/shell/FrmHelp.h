#pragma once

#include <QWidget>

class QPlainTextEdit;

// A fixed summary of what the system does; edits in the box are not kept.
class FrmHelp : public QWidget {
  Q_OBJECT

 public:
  explicit FrmHelp(QWidget* parent = nullptr);
  static QString helpText();

 private:
  void Form_Load();
  QPlainTextEdit* Text1 = nullptr;
};
