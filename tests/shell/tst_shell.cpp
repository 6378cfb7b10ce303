#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "shell/Centring.h"
#include "shell/FrmHelp.h"
#include "shell/Frmmain.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Program.h"
#include "shell/ShellWindows.h"
#include "shell/WindowRegistry.h"
#include "shell/frmAbout.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

namespace {

// A stand-in for windows that later subsystems provide.
class ProbeWindow : public QWidget {
 public:
  static int created;
  ProbeWindow() { ++created; }
};
int ProbeWindow::created = 0;

QStringList captionsOf(const QMenu* menu) {
  QStringList captions;
  for (const QAction* action : menu->actions())
    captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return captions;
}

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void registryKeepsOneInstanceAndReloadsAfterClose();
  void menusHaveTheirCaptionsInOrder();
  void menuItemsOpenTheirWindows_data();
  void menuItemsOpenTheirWindows();
  void toolbarKeysDispatch_data();
  void toolbarKeysDispatch();
  void closingTheMainWindowEndsTheProgram();
  void statusBarShowsWelcomeDateAndTime();
  void helpWindowShowsTheFixedTextAgainAfterReopening();
  void aboutWindowShowsTitleVersionAndClosesOnKeys_data();
  void aboutWindowShowsTitleVersionAndClosesOnKeys();
  void centringRoundsHalfToEven_data();
  void centringRoundsHalfToEven();
  void guardShowsTheErrorAndRollsBack();
  void untitledMessageShowsTheApplicationTitle();

 private:
  int ended_ = 0;
};

void ShellTest::initTestCase() {
  registerShellWindows();
  Program::setEndHandler([this] {
    ++ended_;
    WindowRegistry::closeAll();
  });
}

void ShellTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
}

void ShellTest::registryKeepsOneInstanceAndReloadsAfterClose() {
  ProbeWindow::created = 0;
  WindowRegistry::registerWindow(QStringLiteral("Probe"), [] { return new ProbeWindow; });
  QWidget* first = WindowRegistry::show(QStringLiteral("Probe"));
  auto* edit = new QLineEdit(first);
  edit->setText(QStringLiteral("kept"));
  QCOMPARE(WindowRegistry::show(QStringLiteral("Probe")), first);
  QCOMPARE(ProbeWindow::created, 1);
  QCOMPARE(edit->text(), QStringLiteral("kept"));
  QPointer<QWidget> closed = first;
  first->close();
  QVERIFY(!WindowRegistry::find(QStringLiteral("Probe")));
  QWidget* second = WindowRegistry::show(QStringLiteral("Probe"));
  QCOMPARE(ProbeWindow::created, 2);
  QVERIFY(second->findChildren<QLineEdit*>().isEmpty());
  settle();
  QVERIFY(closed.isNull());
}

void ShellTest::menusHaveTheirCaptionsInOrder() {
  Frmmain window;
  const QList<QMenu*> menus = window.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  QStringList titles;
  for (QAction* action : window.menuBar()->actions()) titles << action->text();
  QCOMPARE(titles, (QStringList{"用户管理", "下岗人员管理", "系统查询", "系统设置", "报表管理",
                                "系统帮助"}));
  QCOMPARE(window.windowTitle(), QStringLiteral("Velmora管理系统"));
  auto menu = [&](const char* name) { return window.findChild<QMenu*>(QLatin1String(name)); };
  QCOMPARE(captionsOf(menu("mnuuser")), (QStringList{"修改密码", "-", "添加用户", "-", "退出"}));
  QCOMPARE(captionsOf(menu("mnubookmanage")),
           (QStringList{"人员管理", "-", "增加人员", "-", "excel导入数据库"}));
  QCOMPARE(captionsOf(menu("mnuSysQuery")), (QStringList{"取证管理", "-", "人员查询"}));
  QCOMPARE(captionsOf(menu("mnuSetSys")), (QStringList{"基本设置", "-", "类别设置"}));
  QCOMPARE(captionsOf(menu("munusermanages")), (QStringList{"打印已取证人员信息", "-"}));
  QCOMPARE(captionsOf(menu("mnuhelp")), (QStringList{"关于", "功能简介"}));
  for (const char* name : {"a", "b", "q", "w", "dd", "rr", "tt"}) {
    QAction* separator = window.findChild<QAction*>(QLatin1String(name));
    QVERIFY2(separator && separator->isSeparator(), name);
  }
}

void ShellTest::menuItemsOpenTheirWindows_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("window");
  QTest::newRow("修改密码") << "mnuuserpwd"
                            << "Frmcheckpwd";
  QTest::newRow("添加用户") << "mnuadduser"
                            << "Frmadduser";
  QTest::newRow("人员管理") << "mnubookmanag"
                            << "FrmPersonManage";
  QTest::newRow("增加人员") << "mnuaddbook"
                            << "FrmAddPerson";
  QTest::newRow("excel导入数据库") << "mnubookreturn"
                                   << "FrmExcel";
  QTest::newRow("取证管理") << "mnuBookQuery"
                            << "FrmManage";
  QTest::newRow("人员查询") << "mnuLendQuery"
                            << "FrmBookQuery";
  QTest::newRow("基本设置") << "mnuSetBasic"
                            << "FrmSetbas";
  QTest::newRow("类别设置") << "mnuSetBook"
                            << "FrmSetType";
  QTest::newRow("打印已取证人员信息") << "mnuusermanage"
                                      << "DataReport1";
  QTest::newRow("关于") << "guanyu"
                        << "frmAbout";
  QTest::newRow("功能简介") << "jianjie"
                            << "FrmHelp";
}

void ShellTest::menuItemsOpenTheirWindows() {
  QFETCH(QString, item);
  QFETCH(QString, window);
  if (window != QLatin1String("frmAbout") && window != QLatin1String("FrmHelp"))
    WindowRegistry::registerWindow(window, [] { return new QWidget; });
  Frmmain main;
  main.findChild<QAction*>(item)->trigger();
  QWidget* shown = WindowRegistry::find(window);
  QVERIFY(shown);
  main.findChild<QAction*>(item)->trigger();
  QCOMPARE(WindowRegistry::find(window), shown);
}

void ShellTest::toolbarKeysDispatch_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("window");
  QTest::newRow("one") << "one"
                       << "FrmPersonManage";
  QTest::newRow("two") << "two"
                       << "FrmAddPerson";
  QTest::newRow("three") << "three"
                         << "FrmExcel";
  QTest::newRow("four") << "four"
                        << "FrmBookQuery";
  QTest::newRow("five") << "five"
                        << "FrmManage";
}

void ShellTest::toolbarKeysDispatch() {
  QFETCH(QString, key);
  QFETCH(QString, window);
  WindowRegistry::registerWindow(window, [] { return new QWidget; });
  Frmmain main;
  main.Toolbar1_ButtonClick(key.toUpper());  // keys compare with letter case
  QVERIFY(!WindowRegistry::find(window));
  main.findChild<QToolBar*>(QStringLiteral("Toolbar1"))->findChild<QAction*>(key)->trigger();
  QVERIFY(WindowRegistry::find(window));
}

void ShellTest::closingTheMainWindowEndsTheProgram() {
  for (const char* how : {"six", "mnuexit", "close box"}) {
    ended_ = 0;
    auto* main = qobject_cast<Frmmain*>(WindowRegistry::show(QStringLiteral("Frmmain")));
    WindowRegistry::show(QStringLiteral("FrmHelp"));
    if (QLatin1String(how) == QLatin1String("six"))
      main->Toolbar1_ButtonClick(QStringLiteral("six"));
    else if (QLatin1String(how) == QLatin1String("mnuexit"))
      main->findChild<QAction*>(QStringLiteral("mnuexit"))->trigger();
    else
      main->close();
    QCOMPARE(ended_, 1);
    QVERIFY(!WindowRegistry::find(QStringLiteral("FrmHelp")));
    settle();
  }
}

void ShellTest::statusBarShowsWelcomeDateAndTime() {
  Frmmain main;
  QCOMPARE(main.findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
           QStringLiteral("欢迎进入Velmora系统"));
  const QDate today = QDate::currentDate();
  QCOMPARE(main.findChild<QLabel*>(QStringLiteral("Panel2"))->text(),
           QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day()));
  QVERIFY(QTime::fromString(main.findChild<QLabel*>(QStringLiteral("Panel3"))->text(),
                            QStringLiteral("HH:mm:ss"))
              .isValid());
}

void ShellTest::helpWindowShowsTheFixedTextAgainAfterReopening() {
  const QString text = QStringLiteral(
      "本系统主要完成的功能有:下岗人员信息管理,下岗人员领取优惠证管理;下岗人员职称管理;"
      "下岗人员优惠证类型管理,管理员管理;报表管理;查询管理\r\n");
  QWidget* help = WindowRegistry::show(QStringLiteral("FrmHelp"));
  QCOMPARE(help->windowTitle(), QStringLiteral("帮助"));
  auto* box = help->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
  QCOMPARE(box->toPlainText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  QCOMPARE(FrmHelp::helpText(), text);
  QCOMPARE(box->font().pointSizeF(), 15.75);
  QCOMPARE(box->font().family(), QStringLiteral("华文行楷"));
  box->setPlainText(QStringLiteral("typed"));
  help->close();
  help = WindowRegistry::show(QStringLiteral("FrmHelp"));
  QVERIFY(help->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))
              ->toPlainText()
              .startsWith(QStringLiteral("本系统")));
  // Opening the help menu from the menu bar shows the help window too.
  help->close();
  settle();
  Frmmain main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main));
  QAction* helpTitle = nullptr;
  for (QAction* action : main.menuBar()->actions())
    if (action->text() == QStringLiteral("系统帮助")) helpTitle = action;
  QVERIFY(helpTitle && helpTitle->menu());
  main.menuBar()->setActiveAction(helpTitle);
  QTRY_VERIFY(helpTitle->menu()->isVisible());
  QVERIFY(WindowRegistry::find(QStringLiteral("FrmHelp")));
  helpTitle->menu()->close();
}

void ShellTest::aboutWindowShowsTitleVersionAndClosesOnKeys_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Enter") << "enter";
  QTest::newRow("Escape") << "escape";
  QTest::newRow("确定") << "cmdOK";
  QTest::newRow("退出") << "cmdSysInfo";
}

void ShellTest::aboutWindowShowsTitleVersionAndClosesOnKeys() {
  QFETCH(QString, how);
  auto* main = qobject_cast<Frmmain*>(WindowRegistry::show(QStringLiteral("Frmmain")));
  QWidget* about = WindowRegistry::show(QStringLiteral("frmAbout"));
  QCOMPARE(about->windowTitle(), QStringLiteral("关于 Velmora管理"));
  QCOMPARE(about->findChild<QLabel*>(QStringLiteral("lblTitle"))->text(),
           QStringLiteral("Velmora管理"));
  QCOMPARE(about->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
           QStringLiteral("版本 1.0.0"));
  QCOMPARE(about->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
           QStringLiteral("谢谢老师对我的培养"));
  QCOMPARE(about->findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->text(),
           QStringLiteral("退出"));
  QVERIFY(!(about->windowFlags() & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(about->windowFlags() & Qt::WindowMaximizeButtonHint));
  QPointer<QWidget> watched = about;
  ended_ = 0;
  if (how == QLatin1String("enter"))
    QTest::keyClick(about, Qt::Key_Return);
  else if (how == QLatin1String("escape"))
    QTest::keyClick(about, Qt::Key_Escape);
  else
    about->findChild<QPushButton*>(how)->click();
  QVERIFY(!WindowRegistry::find(QStringLiteral("frmAbout")));
  settle();
  QVERIFY(watched.isNull());
  QCOMPARE(ended_, 0);
  QVERIFY(main->isVisible());
}

void ShellTest::centringRoundsHalfToEven_data() {
  QTest::addColumn<QSize>("screen");
  QTest::addColumn<QSize>("window");
  QTest::addColumn<QPoint>("expected");
  QTest::newRow("even") << QSize(1024, 768) << QSize(400, 300) << QPoint(312, 234);
  QTest::newRow("half down to even") << QSize(1025, 769) << QSize(400, 300) << QPoint(312, 234);
  QTest::newRow("half up to even") << QSize(1027, 771) << QSize(400, 300) << QPoint(314, 236);
  QTest::newRow("larger than screen") << QSize(800, 600) << QSize(1001, 700) << QPoint(-100, -50);
}

void ShellTest::centringRoundsHalfToEven() {
  QFETCH(QSize, screen);
  QFETCH(QSize, window);
  QTEST(Centring::centredPosition(screen, window), "expected");
}

void ShellTest::guardShowsTheErrorAndRollsBack() {
  TestDatabase test;
  ScriptedMessages messages;
  const bool ok = runGuarded([&] {
    Transaction transaction(test.db());
    Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values(?)"),
              {QStringLiteral("x")});
    Sql::exec(test.db(), QStringLiteral("select nothing from nowhere"));
    transaction.commit();
  });
  QVERIFY(!ok);
  QCOMPARE(test.count(QStringLiteral("t_level")), 0);
  QCOMPARE(messages.log().size(), 1);
  QCOMPARE(messages.last().title, QStringLiteral("错误"));
  QCOMPARE(messages.last().icon, Messages::Icon::Critical);
  QVERIFY2(messages.last().text.contains(QStringLiteral("错误号")),
           qPrintable(messages.last().text));
  // The next handler works.
  QVERIFY(runGuarded([&] {
    Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values(?)"),
              {QStringLiteral("y")});
  }));
  QCOMPARE(test.count(QStringLiteral("t_level")), 1);
}

void ShellTest::untitledMessageShowsTheApplicationTitle() {
  ScriptedMessages messages;
  messages.answerNext(Messages::Answer::Cancel);
  QCOMPARE(Messages::show(QStringLiteral("q"), QString(), Messages::Buttons::OkCancel),
           Messages::Answer::Cancel);
  QCOMPARE(messages.last().title, QStringLiteral("Velmora管理"));
  QCOMPARE(Messages::show(QStringLiteral("r"), QStringLiteral("提示"), Messages::Buttons::OkCancel),
           Messages::Answer::Ok);
  QCOMPARE(messages.texts(), (QStringList{"q", "r"}));
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
