/*
 * Builds a window whose only content is the static help text, shown in a large Kai-style font, and
 * centres the window on screen.
 */
#include "shell/FrmHelp.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "shell/Centring.h"
#include "shell/Fonts.h"
#include "shell/Pictures.h"

FrmHelp::FrmHelp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmHelp"));
  setWindowTitle(QStringLiteral("帮助"));
  setWindowIcon(Pictures::appIcon());
  Text1 = new QPlainTextEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  QFont font(Fonts::xingkai());
  font.setPointSizeF(15.75);
  Text1->setFont(font);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // helpText is static, so the same text can be read without making a window.
  Text1->setPlainText(helpText());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Text1);
  // The window is sized before Form_Load, so centring works from the final size.
  resize(520, 300);
  Form_Load();
}

QString FrmHelp::helpText() {
  return QStringLiteral(
             "本系统主要完成的功能有:下岗人员信息管理,下岗人员领取优惠证管理;下岗人员职称管理;"
             "下岗人员优惠证类型管理,管理员管理;报表管理;查询管理") +
         QStringLiteral("\r\n");
}

void FrmHelp::Form_Load() {
  Centring::centre(this);
}
