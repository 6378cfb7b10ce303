#pragma once

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds staff accounts with their roles, one after another; stays open until its close box.
// Only administrators reach it.
class Frmadduser : public QWidget {
  Q_OBJECT

 public:
  explicit Frmadduser(QWidget* parent = nullptr);

 public Q_SLOTS:
  void Command1_Click();
  void Command2_Click();

 private:
  void Form_Load();
  // Shows a refusal of 注册 and puts the focus where the clerk has to type.
  void refuse(const QString& text, QLineEdit* focus);

  QGroupBox* Frame1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;
  QLineEdit* txtUser = nullptr;
  QLineEdit* txtPwd = nullptr;
  QLineEdit* txtPwd2 = nullptr;
  QLineEdit* txtTime = nullptr;
  QComboBox* cboRole = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
};
