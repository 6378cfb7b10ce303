/*
 * Lists the accounts from AccountAdministration in a read-only four-column grid and lets an
 * administrator act on the current row. The disable, enable, role and password handlers read that
 * row's user name through currentName and stop when it is empty. Otherwise they ask
 * AccountAdministration for the change and pass the result's message to report, which shows it and
 * reloads the grid. refresh keeps the current row by name across reloads, so acting on an account
 * does not lose the selection.
 */
#include "users/FrmUsers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "data/AccountRoles.h"
#include "data/Database.h"
#include "data/DateText.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/EscapeKey.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"
#include "shell/RefreshOnActivation.h"
#include "shell/WindowRegistry.h"
#include "users/AccountAdministration.h"
#include "users/UserFields.h"

FrmUsers::FrmUsers(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmUsers"));
  setWindowTitle(QStringLiteral("用户管理"));
  setWindowIcon(Pictures::appIcon());

  // Column 0 holds the user name; currentName and refresh both read it to find an account.
  Adodc1 = new QStandardItemModel(0, 4, this);
  Adodc1->setObjectName(QStringLiteral("Adodc1"));
  Adodc1->setHorizontalHeaderLabels({QStringLiteral("用户名"), QStringLiteral("角色"),
                                     QStringLiteral("状态"), QStringLiteral("注册时间")});
  DataGrid1 = Controls::grid(this, Adodc1);
  // The actions each take one name, so only one row can be selected.
  DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);

  cmdAdd = Controls::button(this, "cmdAdd", QStringLiteral("添加用户"));
  cmdDisable = Controls::button(this, "cmdDisable", QStringLiteral("停用"));
  cmdEnable = Controls::button(this, "cmdEnable", QStringLiteral("启用"));
  cboRole =
      Controls::comboBox(this, "cboRole", {AccountRoles::kClerk, AccountRoles::kAdministrator});
  cboRole->setEditable(false);
  // Clerk, the first entry, is offered by default.
  cboRole->setCurrentIndex(0);
  cmdSetRole = Controls::button(this, "cmdSetRole", QStringLiteral("设置角色"));
  txtNewPwd = UserFields::box(this, QStringLiteral("txtNewPwd"), true);
  txtNewPwdagain = UserFields::box(this, QStringLiteral("txtNewPwdagain"), true);
  cmdResetPwd = Controls::button(this, "cmdResetPwd", QStringLiteral("重置密码"));
  cmdClose = Controls::button(this, "cmdClose", QStringLiteral("关闭"));

  auto* role = new QHBoxLayout;
  role->addWidget(cboRole, 1);
  role->addWidget(cmdSetRole);
  auto* password = new QFormLayout;
  password->addRow(UserFields::label(this, QStringLiteral("lblNewPwd"), QStringLiteral("新密码：")),
                   txtNewPwd);
  password->addRow(
      UserFields::label(this, QStringLiteral("lblPwdagain"), QStringLiteral("确认新密码：")),
      txtNewPwdagain);
  password->addRow(QString(), cmdResetPwd);
  auto* side = new QVBoxLayout;
  side->addWidget(cmdAdd);
  side->addWidget(cmdDisable);
  side->addWidget(cmdEnable);
  side->addSpacing(12);
  side->addLayout(role);
  side->addSpacing(12);
  side->addLayout(password);
  side->addStretch(1);
  side->addWidget(cmdClose);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(DataGrid1, 1);
  layout->addLayout(side);

  connect(cmdAdd, &QPushButton::clicked, this, &FrmUsers::cmdAdd_Click);
  connect(cmdDisable, &QPushButton::clicked, this, &FrmUsers::cmdDisable_Click);
  connect(cmdEnable, &QPushButton::clicked, this, &FrmUsers::cmdEnable_Click);
  connect(cmdSetRole, &QPushButton::clicked, this, &FrmUsers::cmdSetRole_Click);
  connect(cmdResetPwd, &QPushButton::clicked, this, &FrmUsers::cmdResetPwd_Click);
  connect(cmdClose, &QPushButton::clicked, this, &FrmUsers::cmdClose_Click);
  EscapeKey::closes(this, cmdClose);
  // Accounts added in the add user window meanwhile show when this one comes to the front.
  RefreshOnActivation::watch(this, [this] { refresh(); });
  resize(640, 360);
  Form_Load();
}

void FrmUsers::Form_Load() {
  refresh();
  Centring::centre(this);
}

void FrmUsers::refresh() {
  runGuarded([&] {
    // The name of the current row is kept before the rows are removed, because removing them drops
    // the current index.
    const QString current =
        DataGrid1->currentIndex().isValid()
            ? Adodc1->index(DataGrid1->currentIndex().row(), 0).data().toString()
            : QString();
    Adodc1->removeRows(0, Adodc1->rowCount());
    for (const AccountAdministration::Account& account :
         AccountAdministration(MainDatabase()).accounts()) {
      QList<QStandardItem*> row = {
          new QStandardItem(account.name), new QStandardItem(account.role),
          new QStandardItem(account.disabled ? QStringLiteral("停用") : QStringLiteral("启用")),
          new QStandardItem(DateText::shortDate(account.registered))};
      for (QStandardItem* item : row) item->setEditable(false);
      Adodc1->appendRow(row);
      // Names are compared exactly, letter case included. If 'li' was current, the row named 'li'
      // in the new list becomes current wherever it now stands; if no row matches, none is
      // current.
      if (account.name == current)
        DataGrid1->setCurrentIndex(Adodc1->index(Adodc1->rowCount() - 1, 0));
    }
    DataGrid1->resizeColumnsToContents();
  });
}

QString FrmUsers::currentName() {
  const QModelIndex index = DataGrid1->currentIndex();
  if (index.isValid()) return Adodc1->index(index.row(), 0).data().toString();
  // The message is shown here, so callers only need to return on an empty name.
  Messages::show(QStringLiteral("请先选择一个用户！"), QStringLiteral("提示"));
  return {};
}

void FrmUsers::report(const QString& message) {
  Messages::show(message, QStringLiteral("提示"));
  // The grid is reloaded after a refusal as well as after a change, so it shows the state as it
  // now is.
  refresh();
}

void FrmUsers::cmdAdd_Click() {
  // Opens the window registered under Frmadduser's object name.
  WindowRegistry::show(QStringLiteral("Frmadduser"));
}

void FrmUsers::cmdDisable_Click() {
  runGuarded([&] {
    const QString name = currentName();
    if (name.isEmpty()) return;
    // The result's message is reported whether the change was made or refused.
    report(AccountAdministration(MainDatabase()).setDisabled(name, true).message);
  });
}

void FrmUsers::cmdEnable_Click() {
  runGuarded([&] {
    const QString name = currentName();
    if (name.isEmpty()) return;
    report(AccountAdministration(MainDatabase()).setDisabled(name, false).message);
  });
}

void FrmUsers::cmdSetRole_Click() {
  runGuarded([&] {
    const QString name = currentName();
    if (name.isEmpty()) return;
    // The role is the combo box's text, either AccountRoles::kClerk or kAdministrator.
    report(AccountAdministration(MainDatabase()).setRole(name, cboRole->currentText()).message);
  });
}

void FrmUsers::cmdResetPwd_Click() {
  runGuarded([&] {
    const QString name = currentName();
    if (name.isEmpty()) return;
    // Checked before AccountAdministration is asked, so a mismatch writes nothing. Both boxes keep
    // their text and the focus goes to the first.
    if (txtNewPwd->text() != txtNewPwdagain->text()) {
      Messages::show(QStringLiteral("两次输入的密码不同，请重新输入密码！"), QStringLiteral("注意"),
                     Messages::Buttons::Ok, Messages::Icon::Information);
      txtNewPwd->setFocus();
      return;
    }
    const AccountAdministration::Result result =
        AccountAdministration(MainDatabase()).resetPassword(name, txtNewPwd->text());
    // A password set is not left in the boxes for the next account.
    if (result.done()) {
      txtNewPwd->clear();
      txtNewPwdagain->clear();
    }
    // On a refusal the boxes keep their text, so the password can be corrected.
    report(result.message);
  });
}

void FrmUsers::cmdClose_Click() {
  close();
}
