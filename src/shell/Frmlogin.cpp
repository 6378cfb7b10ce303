/*
 * Signs a clerk in through the account store, or creates the first account when none exists. On
 * construction showHint asks the store how many accounts there are and, when there are none, shows
 * the confirmation field. Command1_Click checks that the two passwords agree, then hands the name,
 * the password and today's date to AccountStore::logIn and turns each outcome into a message and a
 * focus move. Only an accepted login records the account and role in Session and opens the main
 * window; closing the window any other way ends the program.
 */
#include "shell/Frmlogin.h"

#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/Database.h"
#include "data/Session.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"
#include "shell/Program.h"
#include "shell/WindowRegistry.h"
#include "users/AccountStore.h"
#include "users/PasswordRules.h"

Frmlogin::Frmlogin(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Frmlogin"));
  setWindowTitle(QStringLiteral("登陆"));
  setWindowIcon(Pictures::appIcon());

  Label1 = new QLabel(QStringLiteral("用 户 名："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  txtUser = new QLineEdit(this);
  txtUser->setObjectName(QStringLiteral("txtUser"));
  Label2 = new QLabel(QStringLiteral("密    码："), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  txtPwd = new QLineEdit(this);
  txtPwd->setObjectName(QStringLiteral("txtPwd"));
  txtPwd->setEchoMode(QLineEdit::Password);
  txtPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  Label4 = new QLabel(QStringLiteral("确认密码："), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  txtPwd2 = new QLineEdit(this);
  txtPwd2->setObjectName(QStringLiteral("txtPwd2"));
  txtPwd2->setEchoMode(QLineEdit::Password);
  txtPwd2->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  Label4->setBuddy(txtPwd2);
  Command1 = new QPushButton(QStringLiteral("登陆"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command2 = new QPushButton(QStringLiteral("取消"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Label3 = new QLabel(this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setWordWrap(true);
  connect(Command1, &QPushButton::clicked, this, &Frmlogin::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Frmlogin::Command2_Click);

  auto* fields = new QGridLayout;
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(txtUser, 0, 1);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(txtPwd, 1, 1);
  fields->addWidget(Label4, 2, 0);
  fields->addWidget(txtPwd2, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->addWidget(Label3);

  setTabOrder(txtUser, txtPwd);
  setTabOrder(txtPwd, txtPwd2);
  setTabOrder(txtPwd2, Command1);
  setTabOrder(Command1, Command2);
  // Return in any field submits the login through Command1, while Return on 取消 clears the fields.
  Controls::enterClicks(this, Command1);
  txtUser->setFocus();
  resize(340, 200);
  Form_Load();
}

void Frmlogin::Form_Load() {
  showHint();
  Centring::centre(this);
}

void Frmlogin::showHint() {
  Label3->setText(QStringLiteral("请用员工账户的用户名和密码登陆。"));
  // first starts false, so the first-account wording and the confirmation field stay hidden unless
  // the count runs and finds no account.
  bool first = false;
  runGuarded([&] { first = AccountStore(MainDatabase()).count() == 0; });
  if (first)
    Label3->setText(
        QStringLiteral("还没有任何账户：这次输入的用户名和密码将成为第一个账户（管理员），"
                       "密码至少8个字符。"));
  // The confirmation row shows only for a first account, and firstPasswordConfirmed reads its
  // visibility to tell which case it is in.
  Label4->setVisible(first);
  txtPwd2->setVisible(first);
}

bool Frmlogin::firstPasswordConfirmed() {
  // Passes when accounts exist, when the password is empty so that logIn can report it missing, or
  // when both copies match. isVisibleTo asks about this window, not whether the window is on
  // screen.
  if (!txtPwd2->isVisibleTo(this) || txtPwd->text().isEmpty() || txtPwd->text() == txtPwd2->text())
    return true;
  Messages::show(QStringLiteral("两次输入的密码不同，请重新输入密码！"), QStringLiteral("提示"));
  // Both copies are cleared so that the clerk types the pair afresh.
  txtPwd->clear();
  txtPwd2->clear();
  txtPwd->setFocus();
  return false;
}

void Frmlogin::Command1_Click() {
  runGuarded([&] {
    // A mismatch stops here, before the store is touched.
    if (!firstPasswordConfirmed()) return;
    const AccountStore accounts(MainDatabase());
    // The store decides every outcome, including a first account and a lockout, and today's date
    // goes with the attempt.
    switch (accounts.logIn(txtUser->text(), txtPwd->text(), QDate::currentDate())) {
      case AccountStore::Login::Accepted:
        // Session is filled before the main window is built, because its constructor hides menu
        // items by the session's role.
        Session::setAccount(txtUser->text());
        Session::setRole(accounts.roleOf(txtUser->text()));
        enterMainWindow();
        return;
      case AccountStore::Login::NameMissing:
        Messages::show(QStringLiteral("请输入用户名！"), QStringLiteral("提示"));
        txtUser->setFocus();
        return;
      case AccountStore::Login::PasswordMissing:
        Messages::show(QStringLiteral("请输入密码！"), QStringLiteral("提示"));
        txtPwd->setFocus();
        return;
      case AccountStore::Login::WeakPassword:
        // The reason is worked out again from the name and the password, so the message names the
        // rule that failed.
        Messages::show(PasswordRules::problem(txtUser->text(), txtPwd->text()),
                       QStringLiteral("提示"));
        txtPwd->clear();
        txtPwd2->clear();
        txtPwd->setFocus();
        return;
      case AccountStore::Login::Locked:
        // Said alike for every name, an account's or not.
        Messages::show(LoginThrottle::waitMessage(accounts.secondsLocked(txtUser->text())),
                       QStringLiteral("提示"));
        // Both Locked and Refused keep the name and clear only the password, so a retry needs only
        // one field.
        txtPwd->clear();
        txtPwd->setFocus();
        return;
      case AccountStore::Login::Refused:
        // Says nothing of which of the two was wrong, nor whether the account is disabled.
        Messages::show(QStringLiteral("用户名或密码错误！"), QStringLiteral("提示"));
        txtPwd->clear();
        txtPwd->setFocus();
        return;
    }
  });
}

// Clears all three fields but leaves the window open; closing the window is the way out.
void Frmlogin::Command2_Click() {
  txtUser->clear();
  txtPwd->clear();
  txtPwd2->clear();
}

void Frmlogin::enterMainWindow() {
  // loggedIn_ is set before close, so closeEvent sees a login and does not end the program.
  loggedIn_ = true;
  // The main window is up before this one goes, so the program never runs out of windows.
  WindowRegistry::show(QStringLiteral("Frmmain"));
  close();
}

void Frmlogin::closeEvent(QCloseEvent* event) {
  event->accept();
  // Any close without a login, including the title-bar close button, ends the program.
  if (!loggedIn_) Program::end();
}
