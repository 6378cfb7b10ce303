/*
 * Registers accounts one at a time from a name, a password typed twice, a role and the date shown.
 * Command1_Click checks the boxes in order (name, password, its repeat, then whether the two
 * match). It stops at the first problem with a message and the focus on the box to fix. Only then
 * is AccountAdministration::add called, and its outcome decides which boxes are cleared or
 * selected. Neither button closes the window.
 */
#include "users/Frmadduser.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/AccountRoles.h"
#include "data/Database.h"
#include "data/DateText.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"
#include "users/AccountAdministration.h"
#include "users/UserFields.h"

Frmadduser::Frmadduser(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Frmadduser"));
  setWindowTitle(QStringLiteral("用户添加"));
  setWindowIcon(Pictures::appIcon());

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Label1 = UserFields::label(Frame1, QStringLiteral("Label1"), QStringLiteral("用户名："));
  txtUser = UserFields::box(Frame1, QStringLiteral("txtUser"));
  Label2 = UserFields::label(Frame1, QStringLiteral("Label2"), QStringLiteral("密码："));
  txtPwd = UserFields::box(Frame1, QStringLiteral("txtPwd"), true);
  Label3 = UserFields::label(Frame1, QStringLiteral("Label3"), QStringLiteral("确认密码："));
  txtPwd2 = UserFields::box(Frame1, QStringLiteral("txtPwd2"), true);
  Label6 = UserFields::label(Frame1, QStringLiteral("Label6"), QStringLiteral("注册时间："));
  txtTime = UserFields::box(Frame1, QStringLiteral("txtTime"));
  // The date is shown, not typed; Form_Load fills it with today's date once, when the window is
  // built.
  txtTime->setEnabled(false);
  Label7 = UserFields::label(Frame1, QStringLiteral("Label7"), QStringLiteral("角色："));
  // A new account is a clerk unless an administrator is asked for.
  cboRole =
      Controls::comboBox(Frame1, "cboRole", {AccountRoles::kClerk, AccountRoles::kAdministrator});
  cboRole->setEditable(false);
  cboRole->setCurrentIndex(0);
  auto* fields = new QFormLayout(Frame1);
  fields->addRow(Label1, txtUser);
  fields->addRow(Label2, txtPwd);
  fields->addRow(Label3, txtPwd2);
  fields->addRow(Label7, cboRole);
  fields->addRow(Label6, txtTime);

  Command1 = new QPushButton(QStringLiteral("注册"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command2 = new QPushButton(QStringLiteral("取消"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  connect(Command1, &QPushButton::clicked, this, &Frmadduser::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Frmadduser::Command2_Click);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame1);
  layout->addLayout(buttons);

  // The boxes from the top down (the date is not typed), then 注册 and 取消.
  Controls::tabChain({txtUser, txtPwd, txtPwd2, cboRole, Command1, Command2});
  Controls::enterClicks(this, Command1);
  txtUser->setFocus();
  resize(320, 260);
  Form_Load();
}

void Frmadduser::Form_Load() {
  // This is written in DateText::shortDate's form, and Command1_Click reads it back with the
  // pattern yyyy-M-d. The two have to agree, or add receives an invalid QDate.
  txtTime->setText(DateText::shortDate(QDate::currentDate()));
  Centring::centre(this);
}

void Frmadduser::refuse(const QString& text, QLineEdit* focus) {
  Messages::show(text, QStringLiteral("注意"), Messages::Buttons::Ok, Messages::Icon::Information);
  focus->setFocus();
}

void Frmadduser::Command1_Click() {
  runGuarded([&] {
    // refuse returns void, so return refuse(...) shows the refusal and leaves the lambda in one
    // statement.
    if (txtUser->text().isEmpty()) return refuse(QStringLiteral("请输入用户名！"), txtUser);
    if (txtPwd->text().isEmpty()) return refuse(QStringLiteral("请输入密码！"), txtPwd);
    if (txtPwd2->text().isEmpty()) return refuse(QStringLiteral("请再次输入密码！"), txtPwd2);
    if (txtPwd->text() != txtPwd2->text()) {
      Messages::show(QStringLiteral("两次输入的密码不同，请重新输入密码！"), QStringLiteral("注意"),
                     Messages::Buttons::Ok, Messages::Icon::Information);
      // Both boxes are emptied, as there is no telling which of the two was mistyped.
      txtPwd->clear();
      txtPwd2->clear();
      txtPwd->setFocus();
      return;
    }
    // The date is set only when the window is built, so an account added after midnight with the
    // window still open is registered on the day the window was opened.
    const QDate registered = QDate::fromString(txtTime->text(), QStringLiteral("yyyy-M-d"));
    const AccountAdministration::Result result =
        AccountAdministration(MainDatabase())
            .add(txtUser->text(), txtPwd2->text(), cboRole->currentText(), registered);
    switch (result.outcome) {
      case AccountAdministration::Outcome::Done:
        Messages::show(result.message, QStringLiteral("提示"));
        // After success the boxes keep their text.
        return;
      case AccountAdministration::Outcome::WeakPassword:
        Messages::show(result.message, QStringLiteral("注意"), Messages::Buttons::Ok,
                       Messages::Icon::Information);
        txtPwd->clear();
        txtPwd2->clear();
        txtPwd->setFocus();
        return;
      // Every other outcome is treated as a problem with the name. The name is selected, so the
      // next keystroke replaces it.
      default:
        Messages::show(result.message, QStringLiteral("注意"), Messages::Buttons::Ok,
                       Messages::Icon::Information);
        txtUser->setFocus();
        txtUser->selectAll();
        return;
    }
  });
}

void Frmadduser::Command2_Click() {
  // Clears only the typed boxes; the role and the date stay, and the window stays open.
  txtUser->clear();
  txtPwd->clear();
  txtPwd2->clear();
}
