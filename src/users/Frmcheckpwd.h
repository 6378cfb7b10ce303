/*
 * Declares the password change window: four boxes in a group, 确定 and 取消, and the two click slots
 * its constructor connects.
 */
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Changes the password of one account; closes after a change.
class Frmcheckpwd : public QWidget {
  Q_OBJECT

 public:
  explicit Frmcheckpwd(QWidget* parent = nullptr);

 public Q_SLOTS:
  void cmdChPwdOk_Click();
  void cmdChPwdCancel_Click();

 private:
  // Called once, at the end of the constructor; it only centres the window.
  void Form_Load();

  QGroupBox* fraChPwd = nullptr;
  QLabel* lblChUser = nullptr;
  QLabel* lblOldPwd = nullptr;
  QLabel* lblNewPwd = nullptr;
  QLabel* lblPwdagain = nullptr;
  QLineEdit* txtChUser = nullptr;
  QLineEdit* txtOldPwd = nullptr;
  QLineEdit* txtNewPwd = nullptr;
  QLineEdit* txtNewPwdagain = nullptr;
  QPushButton* cmdChPwdOk = nullptr;
  QPushButton* cmdChPwdCancel = nullptr;
};
