/*
 * Tests the program's shell: the window registry, the main window's menus, toolbar and status bar,
 * the help and about windows, window centring, the date boxes, runGuarded, message boxes and their
 * Chinese texts, opening the database at startup, and backups. initTestCase installs the language,
 * the icon and the shell windows once. It also replaces the program's end handler with one that
 * counts ends in ended_ and closes every registered window, so closing the main window never quits
 * the test run. cleanup closes all registered windows after each test and calls settle(), so each
 * test starts with an empty registry. Most message box tests use ScriptedMessages to record boxes
 * and script their answers; messageBoxReadsChineseAndKeepsItsTitleInView shows a real box and
 * answers it from a timer.
 */
#include <unistd.h>
#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "shell/Centring.h"
#include "shell/Controls.h"
#include "shell/FrmHelp.h"
#include "shell/Frmmain.h"
#include "shell/HandlerGuard.h"
#include "shell/Language.h"
#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/Pictures.h"
#include "shell/Program.h"
#include "shell/ShellWindows.h"
#include "shell/StartupBackup.h"
#include "shell/StartupDatabase.h"
#include "shell/WindowRegistry.h"
#include "shell/frmAbout.h"
#include "support/Patience.h"
#include "support/SmallDisk.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

namespace {

// A stand-in for windows that later subsystems provide.
class ProbeWindow : public QWidget {
 public:
  // Counts constructions so the registry test can see whether show() built a new window or
  // returned the existing one; the test resets it to 0 first.
  static int created;
  ProbeWindow() { ++created; }
};
int ProbeWindow::created = 0;

// A window with a text box, the two kinds of date box and another text box, in that Tab order.
struct DateForm {
  // Members are created in declaration order, so the four boxes are children in the order before,
  // date, optional, after, and the Tab order used by the tests follows that.
  QWidget window;
  QLineEdit* before = new QLineEdit(&window);
  QDateEdit* date = Controls::datePicker(&window, "date");
  OptionalDateEdit* optional = Controls::optionalDatePicker(&window, "optional");
  QLineEdit* after = new QLineEdit(&window);

  // Gives the plain box the date 2001-02-03 and empties the optional one. It then waits until the
  // window is active, so key clicks reach the focus widget.
  DateForm() {
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* box : std::initializer_list<QWidget*>{before, date, optional, after})
      layout->addWidget(box);
    date->setDate(QDate(2001, 2, 3));
    optional->clear();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, Patience::kHangMilliseconds));
  }
  // Looks the box up by the object name given to Controls, "date" or "optional". It returns null
  // for a child that is not a QDateEdit.
  QDateEdit* box(const QString& name) { return window.findChild<QDateEdit*>(name); }
};

// A caption without its keyboard letter, 下岗人员管理(&P) as 下岗人员管理.
QString withoutLetter(QString text) {
  // Removes only a trailing "(&" + capital letter + ")", so 退出(&X) becomes 退出. A lower-case letter
  // or the same pattern in the middle of a caption is left in place.
  static const QRegularExpression letter(QStringLiteral("\\(&[A-Z]\\)$"));
  return text.remove(letter);
}

// Separators read as "-", so a caption list also shows where each separator falls.
QStringList captionsOf(const QMenu* menu) {
  QStringList captions;
  for (const QAction* action : menu->actions())
    captions << (action->isSeparator() ? QStringLiteral("-") : withoutLetter(action->text()));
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
  void tabLeavesADateBoxAtOnce();
  void typedWholeDateSetsTheDate_data();
  void typedWholeDateSetsTheDate();
  void arrowsStepThePartsOfADate();
  void guardShowsTheErrorAndRollsBack();
  void untitledMessageShowsTheApplicationTitle();
  void standardButtonsAndDialogsAreChinese();
  void messageBoxReadsChineseAndKeepsItsTitleInView();
  void mainWindowOpensCentred();
  void startupOffersANewRegister_data();
  void startupOffersANewRegister();
  void startupTellsAReadOnlyFolderInWords();
  void backingUpSaysWhereOrWhyNot_data();
  void backingUpSaysWhereOrWhyNot();

 private:
  // Number of times the end handler ran since a test last set it to 0.
  int ended_ = 0;
};

void ShellTest::initTestCase() {
  // As the program starts; the test runs under the C locale (see CMakeLists.txt).
  QVERIFY(Language::install());
  // Without registerShellWindows, the about and help windows and Frmmain could not be shown by
  // name.
  Pictures::installAppIcon();
  registerShellWindows();
  // Stands in for ending the program: it counts the call and closes every window, as an end would.
  Program::setEndHandler([this] {
    ++ended_;
    WindowRegistry::closeAll();
  });
}

// Runs after every test function, and after each data row of a data-driven one.
void ShellTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
}

// The second show must return the same object with its typed text intact. Closing must drop the
// name from the registry, and the next show must build a fresh window with no line edit. The
// closed one is deleted later, so the QPointer is null only after settle().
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

// Checks the top captions and each menu's items in order, with keyboard letters removed. The loop
// at the end requires the separators named a, b, q, w, dd, rr and tt to exist as separator
// actions.
void ShellTest::menusHaveTheirCaptionsInOrder() {
  Frmmain window;
  const QList<QMenu*> menus = window.menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  QStringList titles;
  for (QAction* action : window.menuBar()->actions()) titles << withoutLetter(action->text());
  QCOMPARE(titles, (QStringList{"用户管理", "下岗人员管理", "系统查询", "系统设置", "报表管理",
                                "系统帮助"}));
  QCOMPARE(window.windowTitle(), QStringLiteral("Velmora管理系统"));
  auto menu = [&](const char* name) { return window.findChild<QMenu*>(QLatin1String(name)); };
  QCOMPARE(captionsOf(menu("mnuuser")),
           (QStringList{"修改密码", "-", "添加用户", "用户管理", "备份数据库", "操作日志",
                        "从旧版数据库导入…", "-", "退出"}));
  QCOMPARE(captionsOf(menu("mnubookmanage")),
           (QStringList{"人员管理", "-", "增加人员", "-", "excel导入数据库"}));
  QCOMPARE(captionsOf(menu("mnuSysQuery")), (QStringList{"取证管理", "-", "人员查询"}));
  QCOMPARE(captionsOf(menu("mnuSetSys")), (QStringList{"基本设置", "-", "类别设置"}));
  QCOMPARE(captionsOf(menu("munusermanages")),
           (QStringList{"打印已取证人员信息", "-", "统计分析"}));
  QCOMPARE(captionsOf(menu("mnuhelp")), (QStringList{"关于", "功能简介"}));
  for (const char* name : {"a", "b", "q", "w", "dd", "rr", "tt"}) {
    QAction* separator = window.findChild<QAction*>(QLatin1String(name));
    QVERIFY2(separator && separator->isSeparator(), name);
  }
}

// Each row pairs an action's object name with the registry name of the window that action must
// open.
void ShellTest::menuItemsOpenTheirWindows_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("window");
  QTest::newRow("修改密码") << "mnuuserpwd"
                            << "Frmcheckpwd";
  QTest::newRow("添加用户") << "mnuadduser"
                            << "Frmadduser";
  QTest::newRow("从旧版数据库导入") << "mnumigrate"
                                    << "FrmMigrate";
  QTest::newRow("用户管理") << "mnuusers"
                            << "FrmUsers";
  QTest::newRow("操作日志") << "mnulog"
                            << "FrmLog";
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
  QTest::newRow("统计分析") << "mnuStatistics"
                            << "FrmStatistics";
  QTest::newRow("关于") << "guanyu"
                        << "frmAbout";
  QTest::newRow("功能简介") << "jianjie"
                            << "FrmHelp";
}

void ShellTest::menuItemsOpenTheirWindows() {
  QFETCH(QString, item);
  QFETCH(QString, window);
  // frmAbout and FrmHelp are already registered by registerShellWindows; every other name gets a
  // factory that makes a plain QWidget.
  if (window != QLatin1String("frmAbout") && window != QLatin1String("FrmHelp"))
    WindowRegistry::registerWindow(window, [] { return new QWidget; });
  Frmmain main;
  main.findChild<QAction*>(item)->trigger();
  QWidget* shown = WindowRegistry::find(window);
  QVERIFY(shown);
  // A second trigger must bring back the same window rather than register or build another.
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

// Toolbar1_ButtonClick compares keys with their letter case, so the upper-case key must open
// nothing. The action named with the lower-case key must open the window.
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

// Each of the three ways must run the end handler exactly once, which also closes the help window.
// settle() lets the closed windows be deleted before the next round.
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

// Panel2 must be today's year-month-day with no zero padding. Panel3 must parse as an HH:mm:ss
// time.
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

// The stored help text ends in CR LF, while the box shows it with LF. Text typed into the box must
// be gone after the window is closed and reopened.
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
  QVERIFY(QTest::qWaitForWindowExposed(&main, Patience::kHangMilliseconds));
  QAction* helpTitle = nullptr;
  for (QAction* action : main.menuBar()->actions())
    if (withoutLetter(action->text()) == QStringLiteral("系统帮助")) helpTitle = action;
  QVERIFY(helpTitle && helpTitle->menu());
  // Making the help title the active action opens its menu. The window must be registered by the
  // time the menu is visible.
  main.menuBar()->setActiveAction(helpTitle);
  QTRY_VERIFY_WITH_TIMEOUT(helpTitle->menu()->isVisible(), Patience::kHangMilliseconds);
  QVERIFY(WindowRegistry::find(QStringLiteral("FrmHelp")));
  helpTitle->menu()->close();
}

// Two keys and two buttons, each expected to close the about window.
void ShellTest::aboutWindowShowsTitleVersionAndClosesOnKeys_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Enter") << "enter";
  QTest::newRow("Escape") << "escape";
  QTest::newRow("确定") << "cmdOK";
  QTest::newRow("退出") << "cmdSysInfo";
}

// Each way must close and delete the about window without ending the program: ended_ stays 0 and
// the main window remains visible.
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

// Half pixels round to even: (1025 - 400) / 2 = 312.5 gives 312 and (1027 - 400) / 2 = 313.5 gives
// 314. For the window larger than the screen, (800 - 1001) / 2 = -100.5 gives -100 and (600 - 700)
// / 2 gives -50.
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

// Each Tab must leave a date box at once, without stepping through its year, month and day parts.
// Backtab is sent with Shift held, as a keyboard sends it.
void ShellTest::tabLeavesADateBoxAtOnce() {
  DateForm form;
  form.before->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.before, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form.date);
  QTest::keyClick(form.date, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form.optional);
  QTest::keyClick(form.optional, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form.after);
  QTest::keyClick(form.after, Qt::Key_Tab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), form.optional);
  QTest::keyClick(form.optional, Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), form.date);
  QTest::keyClick(form.date, Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), form.before);
  // Nothing was changed on the way.
  QCOMPARE(form.date->date(), QDate(2001, 2, 3));
  QVERIFY(!form.optional->hasDate());
}

// Four inputs for each box and each way of entering it, sixteen rows in all. For the year alone,
// the day is clamped to the month's length in 1961, so a kept 29 February would become 28
// February.
void ShellTest::typedWholeDateSetsTheDate_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<bool>("click");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QDate>("expected");
  for (const char* box : {"date", "optional"}) {
    for (const bool click : {false, true}) {
      const QString how = QLatin1String(box) + (click ? QStringLiteral(" after a click on the day")
                                                      : QStringLiteral(" after Tab"));
      QTest::newRow(qPrintable(how + QStringLiteral(": 20051201")))
          << QString::fromLatin1(box) << click << "20051201" << QDate(2005, 12, 1);
      QTest::newRow(qPrintable(how + QStringLiteral(": 2005-12-1")))
          << QString::fromLatin1(box) << click << "2005-12-1" << QDate(2005, 12, 1);
      QTest::newRow(qPrintable(how + QStringLiteral(": 1999/7/15")))
          << QString::fromLatin1(box) << click << "1999/7/15" << QDate(1999, 7, 15);
      // The year alone keeps the month and day (today's in an empty box).
      const QDate kept = box == QLatin1String("date") ? QDate(2001, 2, 3) : QDate::currentDate();
      QTest::newRow(qPrintable(how + QStringLiteral(": 1961")))
          << QString::fromLatin1(box) << click << "1961"
          << QDate(1961, kept.month(),
                   std::min(kept.day(), QDate(1961, kept.month(), 1).daysInMonth()));
    }
  }
}

// The click lands just inside the right end of the text, on the day. The Tab path steps from the
// first text box until the date box has the focus. The final Tab commits the typed text, which
// must then show in C-locale yyyy-M-d form, such as 2005-12-1.
void ShellTest::typedWholeDateSetsTheDate() {
  QFETCH(QString, box);
  QFETCH(bool, click);
  QFETCH(QString, typed);
  DateForm form;
  QDateEdit* date = form.box(box);
  if (click) {
    // On the last part of the text, the day.
    auto* text = date->findChild<QLineEdit*>();
    const int end = text->fontMetrics().horizontalAdvance(text->text());
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(qMax(2, end - 2), text->height() / 2));
  } else {
    form.before->setFocus(Qt::TabFocusReason);
    while (QApplication::focusWidget() != date)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(QApplication::focusWidget(), date);
  QTest::keyClicks(date, typed);
  QTest::keyClick(date, Qt::Key_Tab);
  QTEST(date->date(), "expected");
  QCOMPARE(date->text(), QLocale::c().toString(date->date(), QStringLiteral("yyyy-M-d")));
}

// Entered by Tab, the box starts on the year, so Up gives 2002. End moves to the day, so Down
// gives the 2nd. Typing "20" and then Up steps the day from 2 to 3, and the typed digits are
// dropped.
void ShellTest::arrowsStepThePartsOfADate() {
  DateForm form;
  form.before->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.before, Qt::Key_Tab);
  QTest::keyClick(form.date, Qt::Key_Up);
  QCOMPARE(form.date->date(), QDate(2002, 2, 3));
  QTest::keyClick(form.date, Qt::Key_End);
  QTest::keyClick(form.date, Qt::Key_Down);
  QCOMPARE(form.date->date(), QDate(2002, 2, 2));
  // Half a date typed and then a step: the step counts, the half date is dropped.
  QTest::keyClicks(form.date, QStringLiteral("20"));
  QTest::keyClick(form.date, Qt::Key_Up);
  QTest::keyClick(form.date, Qt::Key_Tab);
  QCOMPARE(form.date->date(), QDate(2002, 2, 3));
  // An empty box steps from today.
  QTest::keyClick(form.optional, Qt::Key_Up);
  QCOMPARE(form.optional->date(), QDate::currentDate());
}

// The second statement fails inside the transaction, so the insert before it must be rolled back.
// runGuarded must return false and show exactly one critical box whose text contains 错误号.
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

// An empty title is replaced by the application title. The scripted Cancel answers only the first
// box; the test expects Ok for the second, which has no scripted answer.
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

// The system locale is first checked not to be Chinese, so the Chinese button, file dialog and
// month texts cannot come from the locale.
void ShellTest::standardButtonsAndDialogsAreChinese() {
  QVERIFY(QLocale::system().language() != QLocale::Chinese);
  const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                 QDialogButtonBox::Yes | QDialogButtonBox::No |
                                 QDialogButtonBox::Save);
  QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
  QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
  QCOMPARE(buttons.button(QDialogButtonBox::No)->text(), QStringLiteral("否(&N)"));
  QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  QCOMPARE(dialog.labelText(QFileDialog::LookIn), QStringLiteral("查找范围："));
  QCOMPARE(dialog.labelText(QFileDialog::Accept), QStringLiteral("保存(&S)"));
  QCOMPARE(dialog.labelText(QFileDialog::Reject), QStringLiteral("取消"));

  const QCalendarWidget calendar;
  QCOMPARE(calendar.locale().standaloneMonthName(12), QStringLiteral("十二月"));
}

// A real box (no responder), answered with Cancel once it is on the screen.
void ShellTest::messageBoxReadsChineseAndKeepsItsTitleInView() {
  // Messages::show blocks in the box's own event loop, so the box is found from a timer polling
  // every 10 ms. The handler stops the timer once it finds the box, records its buttons, width and
  // icon, and then clicks Cancel.
  QStringList texts;
  int width = 0;
  bool hasIcon = false;
  QTimer poll;
  connect(&poll, &QTimer::timeout, this, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll.stop();
    for (QAbstractButton* button : box->buttons()) texts << button->text();
    width = box->width();
    hasIcon = !box->windowIcon().isNull();
    box->button(QMessageBox::Cancel)->click();
  });
  poll.start(10);
  QCOMPARE(Messages::show(QStringLiteral("删除吗?"), QStringLiteral("提示"),
                          Messages::Buttons::OkCancel),
           Messages::Answer::Cancel);
  texts.sort();
  QCOMPARE(texts, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
  QVERIFY2(width >= Messages::kMinimumWidth, qPrintable(QString::number(width)));
  QVERIFY(hasIcon);
}

// The frame must lie within the screen's free area. The window's centre may be off the screen's
// centre by half the frame's width plus 1 horizontally, and one more pixel vertically.
void ShellTest::mainWindowOpensCentred() {
  QWidget* main = WindowRegistry::show(QStringLiteral("Frmmain"));
  // In the screen's free area, made smaller where the screen is (the status bar stays in view).
  const QRect screen = main->screen()->availableGeometry();
  QVERIFY(screen.contains(main->frameGeometry()));
  // Placed before the window manager adds its frame: within a frame's width of the middle.
  const QPoint offCentre = main->geometry().center() - screen.center();
  const int frame = (main->frameGeometry().width() - main->geometry().width()) / 2 + 1;
  QVERIFY2(qAbs(offCentre.x()) <= frame && qAbs(offCentre.y()) <= frame + 1,
           qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
  QVERIFY(!main->windowIcon().isNull());
}

// Expected outcome and message part for each case: only a missing file in an existing folder
// offers to create it.
void ShellTest::startupOffersANewRegister_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<Messages::Answer>("answer");
  QTest::addColumn<StartupDatabase::Outcome>("outcome");
  QTest::addColumn<QString>("told");
  QTest::newRow("new file, 是") << "new" << Messages::Answer::Yes
                                << StartupDatabase::Outcome::Opened << "不存在。\n\n是否在此创建";
  QTest::newRow("new file, 否") << "new" << Messages::Answer::No
                                << StartupDatabase::Outcome::Declined << "不存在。\n\n是否在此创建";
  QTest::newRow("folder missing") << "nofolder" << Messages::Answer::Ok
                                  << StartupDatabase::Outcome::Failed << "不存在。";
  QTest::newRow("not a database") << "text" << Messages::Answer::Ok
                                  << StartupDatabase::Outcome::Failed << "不是数据库文件";
}

// nofolder puts the path in a subfolder that does not exist, and text writes 5000 'x' bytes as the
// file. Exactly one message is expected; it must name the path and must not show raw codes such as
// ENOENT or 错误号.
void ShellTest::startupOffersANewRegister() {
  QFETCH(QString, kind);
  QFETCH(Messages::Answer, answer);
  QFETCH(StartupDatabase::Outcome, outcome);
  QFETCH(QString, told);
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("new.db"));
  if (kind == QLatin1String("nofolder")) path = dir.filePath(QStringLiteral("gone/new.db"));
  if (kind == QLatin1String("text")) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
  }
  const auto location = DatabaseLocation::parse(path);
  QVERIFY(location);
  ScriptedMessages messages;
  messages.answerNext(answer);
  QCOMPARE(StartupDatabase::open(*location), outcome);
  QCOMPARE(messages.log().size(), 1);
  const Messages::Shown shown = messages.last();
  QVERIFY2(shown.text.contains(told), qPrintable(shown.text));
  QVERIFY2(shown.text.contains(path), qPrintable(shown.text));
  for (const char* code : {"ENOENT", "EMPTY", "错误号"})
    QVERIFY2(!shown.text.contains(QString::fromUtf8(code)), qPrintable(shown.text));
  if (kind == QLatin1String("new")) {
    QCOMPARE(shown.buttons, Messages::Buttons::YesNo);
    QCOMPARE(shown.title, QStringLiteral("提示"));
  } else {
    QCOMPARE(shown.title, QStringLiteral("错误"));
  }
  // Only an opened database stays open, with its five tables created. Afterwards the file exists
  // only if it was created, or if it was the text file written beforehand.
  QCOMPARE(Database::isMainOpen(), outcome == StartupDatabase::Outcome::Opened);
  if (outcome == StartupDatabase::Outcome::Opened)
    QCOMPARE(Schema::existingTables(MainDatabase()).size(), 5);
  Database::closeMain();
  QCOMPARE(QFileInfo::exists(path),
           outcome == StartupDatabase::Outcome::Opened || kind == QLatin1String("text"));
}

// Makes a small disk read-only where SmallDisk can mount one; otherwise it drops write permission
// from the folder. Root ignores permissions, so the test is skipped as root.
void ShellTest::startupTellsAReadOnlyFolderInWords() {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("shelf"));
  QVERIFY(QDir().mkpath(folder));
  SmallDisk disk(folder, QStringLiteral("4m"));
  if (disk.mounted()) {
    QVERIFY(disk.makeReadOnly());
  } else if (::geteuid() == 0 ||
             !QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner)) {
    QSKIP("cannot make a read-only folder here");
  }
  const QString path = QDir(folder).filePath(QStringLiteral("new.db"));
  ScriptedMessages messages;
  QCOMPARE(StartupDatabase::open(*DatabaseLocation::parse(path)), StartupDatabase::Outcome::Failed);
  QCOMPARE(messages.log().size(), 1);
  QVERIFY2(messages.last().text.contains(QStringLiteral("没有在文件夹")),
           qPrintable(messages.last().text));
  QVERIFY(!QFileInfo::exists(path));
  // Gives write permission back so QTemporaryDir can remove the folder.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Crosses the menu item with the startup copy, each with and without a file blocking the backups
// folder.
void ShellTest::backingUpSaysWhereOrWhyNot_data() {
  QTest::addColumn<bool>("fromMenu");
  QTest::addColumn<bool>("folderBlocked");  // a file where the backups folder would be
  QTest::newRow("备份数据库") << true << false;
  QTest::newRow("备份数据库, no folder possible") << true << true;
  QTest::newRow("first start of the day") << false << false;
  QTest::newRow("first start of the day, no folder possible") << false << true;
}

// A copy beside the database, told where; or, when it cannot be made, told why, with the
// database as it was.
void ShellTest::backingUpSaysWhereOrWhyNot() {
  QFETCH(bool, fromMenu);
  QFETCH(bool, folderBlocked);
  // The copies are of SQLite files, so this test is skipped when the tests run on Postgres.
  if (TestDatabase::usingPostgres()) QSKIP("the program's own copies are of SQLite files");
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Velmora.db"));
  const auto location = *DatabaseLocation::parse(path);
  Database::openMain(location, Database::Missing::Create);
  const QString backups = dir.filePath(QStringLiteral("backups"));
  // A plain file named backups prevents the folder from being created, which makes the copy fail.
  if (folderBlocked) {
    QFile blocker(backups);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
  }
  // Truncating the write-ahead log moves its pages into the main file, so the bytes read next are
  // the whole database to compare against later.
  Sql::exec(MainDatabase(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();

  ScriptedMessages messages;
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  if (fromMenu) {
    Frmmain window;
    window.findChild<QAction*>(QStringLiteral("mnubackup"))->trigger();
  } else {
    StartupBackup startup;
    // startIfDue must start a copy on the first call of the day. A successful startup copy shows
    // no message, and a second call on the same day must return false.
    QVERIFY(startup.startIfDue(location, QDate::currentDate()));
    startup.wait();
    QTRY_COMPARE_WITH_TIMEOUT(messages.log().size(), folderBlocked ? 1 : 0,
                              Patience::kHangMilliseconds);
    if (!folderBlocked) {
      QVERIFY(
          QFileInfo::exists(QDir(backups).filePath(QStringLiteral("Velmora-%1.db").arg(today))));
      QVERIFY2(!StartupBackup().startIfDue(location, QDate::currentDate()), "a second copy today");
    }
  }
  // A copy made is logged in the database (under the program's own account before anyone
  // signed in); one that failed leaves the database as it was.
  const QStringList logged = [] {
    QStringList lines;
    QSqlQuery query =
        Sql::exec(MainDatabase(), QStringLiteral("SELECT 账号, 操作, 记录 FROM t_log"));
    while (query.next())
      lines << QStringList{query.value(0).toString(), query.value(1).toString(),
                           query.value(2).toString()}
                   .join(QLatin1Char('|'));
    return lines;
  }();
  // Closed before the file is reread, so the comparison sees the database file as it stands on
  // disk.
  Database::closeMain();
  if (folderBlocked) {
    QCOMPARE(logged, QStringList{});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
  } else {
    QCOMPARE(
        logged,
        QStringList{
            QStringLiteral("%1|备份|%2")
                .arg(Session::account().isEmpty() ? QStringLiteral("系统") : Session::account(),
                     QDir(backups).filePath(QStringLiteral("Velmora-%1.db").arg(today)))});
  }
  // A successful startup copy shows no message, so that case ends here. Every other case must show
  // one box titled 备份数据库, saying why it failed or where the copy went.
  if (!folderBlocked && !fromMenu) return;
  QCOMPARE(messages.log().size(), 1);
  const QString text = messages.last().text;
  QCOMPARE(messages.last().title, QStringLiteral("备份数据库"));
  if (folderBlocked) {
    QVERIFY2(text.startsWith(QStringLiteral("数据库备份失败")), qPrintable(text));
    QVERIFY(QFileInfo(backups).isFile());
  } else {
    const QString copy = QDir(backups).filePath(QStringLiteral("Velmora-%1.db").arg(today));
    QCOMPARE(text, QStringLiteral("数据库已备份到：") + QDir::toNativeSeparators(copy));
    QVERIFY(QFileInfo(copy).isFile());
  }
}

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
