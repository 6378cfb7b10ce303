/*
 * Builds the main window: a picture background, a menu bar whose items each open a named window
 * through WindowRegistry, a six-button toolbar that reuses the same handlers, and a status bar
 * whose clock ticks every second. Once the window is built, Form_Load hides the items the
 * signed-in role may not use, finding them by object name, so the menus must exist before it runs.
 * Closing the window first asks every other visible window to close, and ends the program only
 * when all of them agree.
 */
#include "shell/Frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <stdexcept>

#include "backup/DailyBackups.h"
#include "data/Database.h"
#include "data/DateText.h"
#include "shell/BackupNotice.h"
#include "shell/Centring.h"
#include "shell/Pictures.h"
#include "shell/Program.h"
#include "shell/WindowRegistry.h"
#include "users/AccessRules.h"

namespace {

// Fills the client area with the background picture at its own size.
class BackgroundArea : public QWidget {
 public:
  // The picture is loaded once for each area and drawn unscaled at the top left.
  explicit BackgroundArea(QWidget* parent) : QWidget(parent), picture_(Pictures::background()) {
    setObjectName(QStringLiteral("Picture1"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The fill covers whatever the picture leaves bare when the window is larger than the picture.
    painter.fillRect(rect(), QColor(0xd9, 0xe8, 0xf5));
    painter.drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
};

}  // namespace

Frmmain::Frmmain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Frmmain"));
  setWindowTitle(QStringLiteral("Velmora管理系统"));
  setWindowIcon(Pictures::appIcon());
  setCentralWidget(new BackgroundArea(this));
  // The menus are built before Form_Load, whose role check finds items by object name and silently
  // skips any item that has not been made yet.
  buildMenus();
  buildToolbar();
  buildStatusBar();
  // The window is sized before centring, so the centre is worked out from 1024 by 768.
  resize(1024, 768);
  // Its start-up position: the centre of the screen.
  Centring::centre(this);
  Form_Load();
}

void Frmmain::Form_Load() {
  // The shared database is opened at start-up, before the login; what is left is to offer
  // only what the signed-in account may do.
  showWhatTheRoleMay();
}

void Frmmain::showWhatTheRoleMay() {
  // Items the role may not use are not shown at all (the windows refuse them besides).
  const auto allow = [this](const char* name, AccessRules::Action action) {
    // A name with no matching action is skipped, so a misspelt name leaves that item shown to
    // every role.
    if (auto* item = findChild<QAction*>(QLatin1String(name)))
      item->setVisible(AccessRules::sessionMay(action));
  };
  allow("mnuadduser", AccessRules::Action::ManageAccounts);
  allow("mnuusers", AccessRules::Action::ManageAccounts);
  allow("mnumigrate", AccessRules::Action::Migrate);
  allow("mnuSetBasic", AccessRules::Action::EditLookups);
  allow("mnuSetBook", AccessRules::Action::EditLookups);
  // 系统设置 holds nothing else, so it goes as a whole.
  if (auto* settings = findChild<QMenu*>(QStringLiteral("mnuSetSys")))
    settings->menuAction()->setVisible(AccessRules::sessionMay(AccessRules::Action::EditLookups));
}

void Frmmain::Form_Unload() {
  Program::end();
}

void Frmmain::closeEvent(QCloseEvent* event) {
  // Every other window first, so one holding typed work may ask to keep it, or stop the end.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == this || !window->isVisible() || !window->isWindow()) continue;
    // A window that refuses to close keeps the main window open and the program running; the
    // remaining windows are not asked.
    if (!window->close()) {
      event->ignore();
      return;
    }
  }
  event->accept();
  // The program ends only after every other visible window has closed.
  Form_Unload();
}

// The object names set here are the ones showWhatTheRoleMay looks up.
QMenu* Frmmain::addMenu(const QString& objectName, const QString& caption) {
  QMenu* menu = menuBar()->addMenu(caption);
  menu->setObjectName(objectName);
  return menu;
}

QAction* Frmmain::addItem(QMenu* menu, const QString& objectName, const QString& caption,
                          void (Frmmain::*handler)()) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(objectName);
  // The handler is a member pointer of Frmmain connected with this window as the receiver, so the
  // connection goes when the window is destroyed.
  connect(action, &QAction::triggered, this, handler);
  return action;
}

void Frmmain::addSeparator(QMenu* menu, const QString& objectName) {
  menu->addSeparator()->setObjectName(objectName);
}

void Frmmain::buildMenus() {
  menuBar()->setObjectName(QStringLiteral("MenuBar"));

  // The first menu added is the one that F10 opens.
  QMenu* user = addMenu(QStringLiteral("mnuuser"), QStringLiteral("用户管理(&U)"));
  addItem(user, QStringLiteral("mnuuserpwd"), QStringLiteral("修改密码(&M)"),
          &Frmmain::mnuuserpwd_Click);
  addSeparator(user, QStringLiteral("a"));
  addItem(user, QStringLiteral("mnuadduser"), QStringLiteral("添加用户(&A)"),
          &Frmmain::mnuadduser_Click);
  addItem(user, QStringLiteral("mnuusers"), QStringLiteral("用户管理(&U)"),
          &Frmmain::mnuusers_Click);
  addItem(user, QStringLiteral("mnubackup"), QStringLiteral("备份数据库(&B)"),
          &Frmmain::mnubackup_Click);
  addItem(user, QStringLiteral("mnulog"), QStringLiteral("操作日志(&L)"), &Frmmain::mnulog_Click);
  addItem(user, QStringLiteral("mnumigrate"), QStringLiteral("从旧版数据库导入…(&I)"),
          &Frmmain::mnumigrate_Click);
  addSeparator(user, QStringLiteral("b"));
  addItem(user, QStringLiteral("mnuexit"), QStringLiteral("退出(&X)"), &Frmmain::mnuexit_Click);

  QMenu* persons = addMenu(QStringLiteral("mnubookmanage"), QStringLiteral("下岗人员管理(&P)"));
  addItem(persons, QStringLiteral("mnubookmanag"), QStringLiteral("人员管理(&M)"),
          &Frmmain::mnubookmanag_Click);
  addSeparator(persons, QStringLiteral("q"));
  addItem(persons, QStringLiteral("mnuaddbook"), QStringLiteral("增加人员(&A)"),
          &Frmmain::mnuaddbook_Click);
  addSeparator(persons, QStringLiteral("w"));
  addItem(persons, QStringLiteral("mnubookreturn"), QStringLiteral("excel导入数据库(&I)"),
          &Frmmain::mnubookreturn_Click);

  QMenu* query = addMenu(QStringLiteral("mnuSysQuery"), QStringLiteral("系统查询(&Q)"));
  addItem(query, QStringLiteral("mnuBookQuery"), QStringLiteral("取证管理(&C)"),
          &Frmmain::mnuBookQuery_Click);
  addSeparator(query, QStringLiteral("dd"));
  addItem(query, QStringLiteral("mnuLendQuery"), QStringLiteral("人员查询(&Q)"),
          &Frmmain::mnuLendQuery_Click);

  QMenu* settings = addMenu(QStringLiteral("mnuSetSys"), QStringLiteral("系统设置(&S)"));
  addItem(settings, QStringLiteral("mnuSetBasic"), QStringLiteral("基本设置(&B)"),
          &Frmmain::mnuSetBasic_Click);
  addSeparator(settings, QStringLiteral("rr"));
  addItem(settings, QStringLiteral("mnuSetBook"), QStringLiteral("类别设置(&T)"),
          &Frmmain::mnuSetBook_Click);

  QMenu* reports = addMenu(QStringLiteral("munusermanages"), QStringLiteral("报表管理(&R)"));
  addItem(reports, QStringLiteral("mnuusermanage"), QStringLiteral("打印已取证人员信息(&P)"),
          &Frmmain::mnuusermanage_Click);
  addSeparator(reports, QStringLiteral("tt"));
  addItem(reports, QStringLiteral("mnuStatistics"), QStringLiteral("统计分析(&S)"),
          &Frmmain::mnuStatistics_Click);

  QMenu* help = addMenu(QStringLiteral("mnuhelp"), QStringLiteral("系统帮助(&H)"));
  addItem(help, QStringLiteral("guanyu"), QStringLiteral("关于(&A)"), &Frmmain::guanyu_Click);
  addItem(help, QStringLiteral("jianjie"), QStringLiteral("功能简介(&F)"), &Frmmain::jianjie_Click);
  // A click on the menu title itself shows the help window, then the menu drops down.
  connect(help, &QMenu::aboutToShow, this, &Frmmain::mnuhelp_Click);

  // F10 opens the first menu, as in the clerks' other programs; the arrows go on from there.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(f10, &QShortcut::activated, this, [this] {
    // The first menu-bar action is the 用户管理 menu, which the role check never hides.
    QAction* first = menuBar()->actions().first();
    // Highlighting the title lets the arrow keys move along the bar from there.
    menuBar()->setActiveAction(first);
    // The menu pops up only when it is not already open, so a second F10 does not open it again;
    // it drops below its title, mapped to screen coordinates.
    if (!first->menu()->isVisible())
      first->menu()->popup(menuBar()->mapToGlobal(menuBar()->actionGeometry(first).bottomLeft()));
  });
}

void Frmmain::buildToolbar() {
  QToolBar* toolbar = addToolBar(QStringLiteral("Toolbar1"));
  toolbar->setObjectName(QStringLiteral("Toolbar1"));
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setIconSize(QSize(32, 32));
  const QStringList keys = {QStringLiteral("one"),  QStringLiteral("two"),  QStringLiteral("three"),
                            QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six")};
  // Index i picks the icon, and keys.at(i) names the button; each lambda captures its own key by
  // value for Toolbar1_ButtonClick.
  for (int i = 0; i < keys.size(); ++i) {
    QAction* button = toolbar->addAction(Pictures::toolbarIcon(i), QString());
    button->setObjectName(keys.at(i));
    button->setData(keys.at(i));
    // The buttons carry only icons, with empty text and an empty tooltip.
    button->setToolTip(QString());
    connect(button, &QAction::triggered, this,
            [this, key = keys.at(i)] { Toolbar1_ButtonClick(key); });
  }
}

void Frmmain::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar1"));
  auto* welcome = new QLabel(QStringLiteral("欢迎进入Velmora系统"), bar);
  welcome->setObjectName(QStringLiteral("Panel1"));
  datePanel_ = new QLabel(bar);
  datePanel_->setObjectName(QStringLiteral("Panel2"));
  timePanel_ = new QLabel(bar);
  timePanel_->setObjectName(QStringLiteral("Panel3"));
  for (QLabel* panel : {welcome, datePanel_, timePanel_}) {
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setContentsMargins(6, 0, 6, 0);
  }
  // A stretch of 1 lets the welcome panel take the spare width, while the date and time stay at
  // the right.
  bar->addWidget(welcome, 1);
  bar->addPermanentWidget(datePanel_);
  bar->addPermanentWidget(timePanel_);
  // The timer is a child of the window, so it stops with the window.
  clock_ = new QTimer(this);
  connect(clock_, &QTimer::timeout, this, &Frmmain::updateClock);
  clock_->start(1000);
  // Called once now so that the panels are not blank for the first second.
  updateClock();
}

void Frmmain::updateClock() {
  const QDateTime now = QDateTime::currentDateTime();
  // The date comes in the program's short form through DateText, and the time as 24-hour HH:mm:ss.
  datePanel_->setText(DateText::shortDate(now.date()));
  timePanel_->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
}

void Frmmain::mnuuserpwd_Click() {
  WindowRegistry::show(QStringLiteral("Frmcheckpwd"));
}
void Frmmain::mnuadduser_Click() {
  WindowRegistry::show(QStringLiteral("Frmadduser"));
}
void Frmmain::mnuusers_Click() {
  WindowRegistry::show(QStringLiteral("FrmUsers"));
}
void Frmmain::mnubackup_Click() {
  const DatabaseLocation& location = Database::mainLocation();
  // Daily backups work on a SQLite file by its path; any other engine gets only a notice saying
  // how to back it up.
  if (location.engine != DatabaseLocation::Engine::Sqlite) {
    BackupNotice::failed(QStringLiteral("PostgreSQL 数据库请由管理员用 velmora-cli backup 备份"));
    return;
  }
  try {
    // make receives today's date and its result goes straight to the notice; a runtime_error from
    // it is shown as a failure instead of leaving the menu handler.
    BackupNotice::made(DailyBackups(location.path).make(QDate::currentDate()));
  } catch (const std::runtime_error& error) {
    BackupNotice::failed(QString::fromStdString(error.what()));
  }
}
void Frmmain::mnuexit_Click() {
  // close() runs closeEvent, so 退出 asks the other windows first, just as the title-bar close does.
  close();
}
void Frmmain::mnubookmanag_Click() {
  WindowRegistry::show(QStringLiteral("FrmPersonManage"));
}
void Frmmain::mnuaddbook_Click() {
  WindowRegistry::show(QStringLiteral("FrmAddPerson"));
}
void Frmmain::mnubookreturn_Click() {
  WindowRegistry::show(QStringLiteral("FrmExcel"));
}
void Frmmain::mnuBookQuery_Click() {
  WindowRegistry::show(QStringLiteral("FrmManage"));
}
void Frmmain::mnuLendQuery_Click() {
  WindowRegistry::show(QStringLiteral("FrmBookQuery"));
}
void Frmmain::mnuSetBasic_Click() {
  WindowRegistry::show(QStringLiteral("FrmSetbas"));
}
void Frmmain::mnuSetBook_Click() {
  WindowRegistry::show(QStringLiteral("FrmSetType"));
}
void Frmmain::mnuusermanage_Click() {
  WindowRegistry::show(QStringLiteral("DataReport1"));
}
void Frmmain::mnulog_Click() {
  WindowRegistry::show(QStringLiteral("FrmLog"));
}
void Frmmain::mnumigrate_Click() {
  WindowRegistry::show(QStringLiteral("FrmMigrate"));
}
void Frmmain::mnuStatistics_Click() {
  WindowRegistry::show(QStringLiteral("FrmStatistics"));
}
void Frmmain::guanyu_Click() {
  WindowRegistry::show(QStringLiteral("frmAbout"));
}
void Frmmain::jianjie_Click() {
  WindowRegistry::show(QStringLiteral("FrmHelp"));
}
void Frmmain::mnuhelp_Click() {
  // Without taking the focus, so the menu that was clicked still drops down.
  WindowRegistry::show(QStringLiteral("FrmHelp"), false);
}

// "one" opens person management, "two" adds a person, "three" opens the Excel import, "four" the
// person query, "five" certificate management, and "six" closes the window like 退出.
void Frmmain::Toolbar1_ButtonClick(const QString& key) {
  // Keys compare exactly, letter case included; an unknown key does nothing.
  if (key == QLatin1String("one"))
    mnubookmanag_Click();
  else if (key == QLatin1String("two"))
    mnuaddbook_Click();
  else if (key == QLatin1String("three"))
    mnubookreturn_Click();
  else if (key == QLatin1String("four"))
    mnuLendQuery_Click();
  else if (key == QLatin1String("five"))
    mnuBookQuery_Click();
  else if (key == QLatin1String("six"))
    close();
}
