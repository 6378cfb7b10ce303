#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The first window: a staff account's name and password lead to the main window. Closing it
// without logging in ends the program.
class Frmlogin : public QWidget {
  Q_OBJECT

 public:
  explicit Frmlogin(QWidget* parent = nullptr);

 public Q_SLOTS:
  void Command1_Click();
  void Command2_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  void showHint();
  // Whether the two passwords of a first account agree; says so when they do not.
  bool firstPasswordConfirmed();
  void enterMainWindow();

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* txtUser = nullptr;
  QLineEdit* txtPwd = nullptr;
  // Only while there is no account: the first account's password, typed a second time.
  QLabel* Label4 = nullptr;
  QLineEdit* txtPwd2 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  bool loggedIn_ = false;
};
