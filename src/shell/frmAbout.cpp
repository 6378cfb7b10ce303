/*
 * Builds a fixed-size about dialog in code: the icon beside the title, version and a thanks line,
 * a sunken rule, then two stacked buttons on the right. The title and version texts are filled
 * from AppInfo once the layout exists.
 */
#include "shell/frmAbout.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/AppInfo.h"
#include "shell/Fonts.h"
#include "shell/Pictures.h"

// With CustomizeWindowHint, the frame shows only the title bar and the close box named here.
frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("frmAbout"));
  // Overwritten by Form_Load at the end of the constructor.
  setWindowTitle(QStringLiteral("关于我的应用程序"));
  setWindowIcon(Pictures::appIcon());

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("picIcon"));
  picture->setPixmap(Pictures::appIcon().pixmap(48, 48));
  lblTitle = new QLabel(this);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  QFont titleFont(Fonts::xingkai());
  titleFont.setPointSizeF(18);
  lblTitle->setFont(titleFont);
  lblVersion = new QLabel(this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  auto* thanks = new QLabel(QStringLiteral("谢谢老师对我的培养"), this);
  thanks->setObjectName(QStringLiteral("Label1"));
  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("Line1"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  cmdOK = new QPushButton(QStringLiteral("确定"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  // Default button, so Enter clicks OK.
  cmdOK->setDefault(true);
  cmdSysInfo = new QPushButton(QStringLiteral("退出"), this);
  cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
  // Not auto-default, so focusing it does not take Enter away from OK.
  cmdSysInfo->setAutoDefault(false);
  connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
  connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

  auto* texts = new QVBoxLayout;
  texts->addWidget(lblTitle);
  texts->addWidget(lblVersion);
  texts->addSpacing(12);
  texts->addWidget(thanks);
  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(texts, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdSysInfo);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addStretch(1);
  layout->addWidget(line);
  layout->addLayout(bottom);
  // The fixed size overrides whatever size the layouts would ask for.
  setFixedSize(420, 240);
  // Runs last, once lblTitle and lblVersion exist, because it writes into them.
  Form_Load();
}

void frmAbout::Form_Load() {
  setWindowTitle(QStringLiteral("关于 ") + AppInfo::title());
  // Each arg() fills the lowest remaining placeholder, so the parts appear in major, minor,
  // revision order.
  lblVersion->setText(QStringLiteral("版本 %1.%2.%3")
                          .arg(AppInfo::kMajor)
                          .arg(AppInfo::kMinor)
                          .arg(AppInfo::kRevision));
  lblTitle->setText(AppInfo::title());
}

void frmAbout::cmdOK_Click() {
  close();
}

// Does the same as cmdOK_Click: it only closes the dialog.
void frmAbout::cmdSysInfo_Click() {
  close();
}
