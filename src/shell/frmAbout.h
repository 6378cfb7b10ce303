#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The application's title and version. Enter, Escape and both buttons close it.
class frmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit frmAbout(QWidget* parent = nullptr);

 public Q_SLOTS:
  void cmdOK_Click();
  void cmdSysInfo_Click();

 private:
  void Form_Load();

  QLabel* lblTitle = nullptr;
  QLabel* lblVersion = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdSysInfo = nullptr;
};
