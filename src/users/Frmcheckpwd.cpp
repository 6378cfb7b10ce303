/*
 * Changes one account's password from its name, its old password and a new one typed twice.
 * cmdChPwdOk_Click compares the two new entries itself, then leaves the rest to
 * AccountStore::changePassword and turns each outcome into a message. A click on 确定 closes the
 * window only after a change.
 */
#include "users/Frmcheckpwd.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/Database.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"
#include "users/AccountStore.h"
#include "users/PasswordRules.h"
#include "users/UserFields.h"

Frmcheckpwd::Frmcheckpwd(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Frmcheckpwd"));
  setWindowTitle(QStringLiteral("密码管理"));
  setWindowIcon(Pictures::appIcon());

  fraChPwd = new QGroupBox(this);
  fraChPwd->setObjectName(QStringLiteral("fraChPwd"));
  lblChUser = UserFields::label(fraChPwd, QStringLiteral("lblChUser"), QStringLiteral("用户名："));
  txtChUser = UserFields::box(fraChPwd, QStringLiteral("txtChUser"));
  lblOldPwd = UserFields::label(fraChPwd, QStringLiteral("lblOldPwd"), QStringLiteral("原密码："));
  txtOldPwd = UserFields::box(fraChPwd, QStringLiteral("txtOldPwd"), true);
  lblNewPwd = UserFields::label(fraChPwd, QStringLiteral("lblNewPwd"), QStringLiteral("新密码："));
  txtNewPwd = UserFields::box(fraChPwd, QStringLiteral("txtNewPwd"), true);
  lblPwdagain =
      UserFields::label(fraChPwd, QStringLiteral("lblPwdagain"), QStringLiteral("确认新密码："));
  txtNewPwdagain = UserFields::box(fraChPwd, QStringLiteral("txtNewPwdagain"), true);
  auto* fields = new QFormLayout(fraChPwd);
  fields->addRow(lblChUser, txtChUser);
  fields->addRow(lblOldPwd, txtOldPwd);
  fields->addRow(lblNewPwd, txtNewPwd);
  fields->addRow(lblPwdagain, txtNewPwdagain);

  cmdChPwdOk = new QPushButton(QStringLiteral("确定"), this);
  cmdChPwdOk->setObjectName(QStringLiteral("cmdChPwdOk"));
  cmdChPwdCancel = new QPushButton(QStringLiteral("取消"), this);
  cmdChPwdCancel->setObjectName(QStringLiteral("cmdChPwdCancel"));
  connect(cmdChPwdOk, &QPushButton::clicked, this, &Frmcheckpwd::cmdChPwdOk_Click);
  connect(cmdChPwdCancel, &QPushButton::clicked, this, &Frmcheckpwd::cmdChPwdCancel_Click);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdChPwdOk);
  buttons->addWidget(cmdChPwdCancel);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fraChPwd);
  layout->addLayout(buttons);

  // The boxes from the top down, then 确定 and 取消; typing starts in the user name.
  Controls::tabChain({txtChUser, txtOldPwd, txtNewPwd, txtNewPwdagain, cmdChPwdOk, cmdChPwdCancel});
  Controls::enterClicks(this, cmdChPwdOk);
  txtChUser->setFocus();
  resize(320, 230);
  Form_Load();
}

void Frmcheckpwd::Form_Load() {
  Centring::centre(this);
}

void Frmcheckpwd::cmdChPwdOk_Click() {
  runGuarded([&] {
    // Compared before AccountStore is asked, so a mistyped repeat neither writes anything nor
    // counts as a failed login for the name.
    if (txtNewPwd->text() != txtNewPwdagain->text()) {
      Messages::show(QStringLiteral("两次输入的密码不同！请重新输入"), QString(),
                     Messages::Buttons::Ok, Messages::Icon::Information);
      txtNewPwd->setFocus();
      return;
    }
    // Built with the default clock; it is also used below to read how long a locked name must
    // wait.
    const AccountStore accounts(MainDatabase());
    const AccountStore::PasswordChange change =
        accounts.changePassword(txtChUser->text(), txtOldPwd->text(), txtNewPwd->text());
    if (change == AccountStore::PasswordChange::WeakPassword) {
      // changePassword reports only that the password is weak, so PasswordRules::problem is asked
      // again for the reason to show.
      Messages::show(PasswordRules::problem(txtChUser->text(), txtNewPwd->text()), QString(),
                     Messages::Buttons::Ok, Messages::Icon::Information);
      txtNewPwd->setFocus();
      return;
    }
    if (change == AccountStore::PasswordChange::Locked) {
      // secondsLocked is read after the refusal, and LoginThrottle::waitMessage words it, e.g. 125
      // seconds as 2分5秒.
      Messages::show(LoginThrottle::waitMessage(accounts.secondsLocked(txtChUser->text())),
                     QString(), Messages::Buttons::Ok, Messages::Icon::Warning);
      // Only the old password is cleared; the name stays, so the same account can be tried once
      // the wait is over.
      txtOldPwd->clear();
      return;
    }
    if (change == AccountStore::PasswordChange::Refused) {
      Messages::show(QStringLiteral("老用户名或密码错误！"), QString(), Messages::Buttons::Ok,
                     Messages::Icon::Warning);
      // The name and the old password are both cleared, as either may be the wrong one; the new
      // passwords are kept.
      txtChUser->clear();
      txtChUser->setFocus();
      txtOldPwd->clear();
      return;
    }
    // Reached only on Changed, the one outcome not handled above.
    Messages::show(QStringLiteral("修改密码成功！"), QString(), Messages::Buttons::Ok,
                   Messages::Icon::Information);
    close();
  });
}

void Frmcheckpwd::cmdChPwdCancel_Click() {
  // Closes without asking AccountStore anything, so nothing is written or counted.
  close();
}
