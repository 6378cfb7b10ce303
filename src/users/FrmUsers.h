#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The administrators' list of staff accounts: add, disable and enable, reset a password,
// change a role. The work is AccountAdministration's; this window only asks and shows.
class FrmUsers : public QWidget {
  Q_OBJECT

 public:
  explicit FrmUsers(QWidget* parent = nullptr);

 public Q_SLOTS:
  void cmdAdd_Click();
  void cmdDisable_Click();
  void cmdEnable_Click();
  void cmdResetPwd_Click();
  void cmdSetRole_Click();
  void cmdClose_Click();

 private:
  void Form_Load();
  void refresh();
  // The user name of the grid's current row; empty (and said) when no row is current.
  QString currentName();
  // Shows what the change did or why it was refused, then reads the accounts again.
  void report(const QString& message);

  QTableView* DataGrid1 = nullptr;
  QStandardItemModel* Adodc1 = nullptr;
  QComboBox* cboRole = nullptr;
  QLineEdit* txtNewPwd = nullptr;
  QLineEdit* txtNewPwdagain = nullptr;
  QPushButton* cmdAdd = nullptr;
  QPushButton* cmdDisable = nullptr;
  QPushButton* cmdEnable = nullptr;
  QPushButton* cmdResetPwd = nullptr;
  QPushButton* cmdSetRole = nullptr;
  QPushButton* cmdClose = nullptr;
};
