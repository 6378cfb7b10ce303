// What every window of the program shares: the keyboard (its Tab chain, Enter on its default
// button or the button in focus, the menus' letters) and its place on the screen.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "app/Composition.h"
#include "data/AccountRoles.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "shell/Centring.h"
#include "shell/Messages.h"
#include "shell/Program.h"
#include "shell/WindowRegistry.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

namespace {

// The widgets that Tab visits from the one in focus, until it comes back round.
QStringList tabChain(QWidget* window) {
  QStringList chain;
  QWidget* start = QApplication::focusWidget();
  if (!start || start->window() != window) return chain;
  QWidget* at = start;
  for (int i = 0; i < 60; ++i) {
    chain << at->objectName();
    QTest::keyClick(at, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    // In a grid that takes Tab from cell to cell the chain ends there.
    if (!next || next == start || next == at) break;
    at = next;
  }
  return chain;
}

QWidget* openActive(const QString& name) {
  QWidget* window = WindowRegistry::show(name);
  if (!window) return nullptr;
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window, 30000)) return nullptr;
  return window;
}

QString withoutLetter(QString text) {
  static const QRegularExpression letter(QStringLiteral("\\(&[A-Z]\\)$"));
  return text.remove(letter);
}

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void tabGoesThroughEachWindowInReadingOrder_data();
  void tabGoesThroughEachWindowInReadingOrder();
  void enterPressesTheDefaultButtonOrTheButtonInFocus_data();
  void enterPressesTheDefaultButtonOrTheButtonInFocus();
  void everyMenuAndItemHasItsLetter();
  void altLetterAndF10OpenTheMenus();
  void everyWindowFitsTheFreeAreaOfTheScreen_data();
  void everyWindowFitsTheFreeAreaOfTheScreen();
  void sizeAndPlaceAreRememberedBetweenRuns();
  void windowsStayAboveTheMainWindow();
  void administratorsWindowsRefuseAClerk_data();
  void administratorsWindowsRefuseAClerk();

 private:
  QTemporaryDir settings_;
};

void WindowsTest::initTestCase() {
  QVERIFY(settings_.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
  QCoreApplication::setOrganizationName(QStringLiteral("velmora-test"));
  QCoreApplication::setApplicationName(QStringLiteral("tst_windows"));
  Composition::registerAllWindows();
  Program::setEndHandler([] {});
  // An administrator, who may open every window.
  Session::setAccount(QStringLiteral("admin"));
  Session::setRole(AccountRoles::kAdministrator);
}

void WindowsTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
}

// Each window's Tab chain from where its focus starts: the boxes in the order they are read,
// then the buttons, never a button before a box still to be filled in.
void WindowsTest::tabGoesThroughEachWindowInReadingOrder_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<QStringList>("chain");
  const auto row = [](const char* window, const QStringList& chain) {
    QTest::newRow(window) << QString::fromLatin1(window) << chain;
  };
  row("Frmlogin", {"txtUser", "txtPwd", "txtPwd2", "Command1", "Command2"});
  row("Frmadduser", {"txtUser", "txtPwd", "txtPwd2", "cboRole", "Command1", "Command2"});
  row("Frmcheckpwd",
      {"txtChUser", "txtOldPwd", "txtNewPwd", "txtNewPwdagain", "cmdChPwdOk", "cmdChPwdCancel"});
  row("FrmAddPerson",
      {"txtName", "txtBirthday", "txtSex",     "txtAge",    "txtIdtype",   "txtId",
       "txtWork", "txtZc",       "dtpRigDate", "txtXgtime", "txtReason",   "txtCity",
       "txtZoon", "txtPostcode", "txtAddress", "txtMobil",  "txtTelphone", "content",
       "cmdSave", "cmdSaveNew",  "cmdClose"});
  // The list has the focus at open; the search box above it closes the round.
  row("FrmPersonManage",
      {"DataGrid1", "cmdAdd", "cmdModify", "cmdDel", "cmdExport", "cmdClose", "txtFind"});
  row("FrmManage",
      {"txtBookIDReturn", "Combo2", "txtName", "txtBirthday", "txtSex", "txtAge", "txtIdtype",
       "txtId", "txtWork", "txtZc", "dtpRigDate", "txtXgtime", "txtReason", "txtCity", "txtZoon",
       "txtPostcode", "txtAddress", "txtMobil", "txtTelphone"});
  // The dates are passed over while the range is not ticked.
  row("FrmBookQuery", {"txtName", "txtZc", "chkDate", "txtDj", "chkMoHu", "cmdFind", "cmdClear",
                       "cmdExport", "cmdClose", "DataGrid1"});
  // 保存 and 取消 are passed over while they are disabled.
  row("FrmSetType",
      {"txtTypeName", "txtDisplay", "cmdAdd", "cmdModify", "cmdDel", "cmdClose", "DataGrid1"});
  row("FrmSetbas", {"txtTypeName", "cmdAdd", "cmdModify", "cmdDel", "cmdClose", "DataGrid1"});
  row("FrmExcel", {"Drive1", "Dir1", "File1", "Text1", "Command1", "Command2"});
  // 导入 and the choice to delete persons wait for a file that can come across.
  row("FrmMigrate", {"txtFile", "cmdBrowse", "Text1", "cmdClose"});
  row("DataReport1", {"txtPage", "cboZoom", "startDate", "endDate", "txtFirst", "txtLast",
                      "chkIssued", "cmdPreview", "Preview1"});
  row("FrmStatistics", {"cboGrouping", "startDate", "endDate", "cmdCount", "cmdPrint", "cmdPdf",
                        "cmdPng", "cmdExportTable", "DataGrid1"});
  row("FrmLog", {"txtAccount", "cboAction", "dtFrom", "dtTo", "cmdFind", "cmdClear", "cmdClose",
                 "DataGrid1"});
  row("FrmHelp", {"Text1"});
  row("frmAbout", {"cmdOK", "cmdSysInfo"});
}

void WindowsTest::tabGoesThroughEachWindowInReadingOrder() {
  QFETCH(QString, window);
  QFETCH(QStringList, chain);
  TestDatabase test;
  ScriptedMessages messages;
  QWidget* shown = openActive(window);
  QVERIFY(shown);
  const QStringList actual = tabChain(shown);
  if (qEnvironmentVariableIsSet("VELMORA_PRINT_TAB_CHAINS"))
    qInfo("%s: %s", qPrintable(window), qPrintable(actual.join(QStringLiteral(", "))));
  QCOMPARE(actual, chain);
}

// Return in the first box presses the window's default button; on a button in focus it
// presses that button instead.
void WindowsTest::enterPressesTheDefaultButtonOrTheButtonInFocus_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("defaultButton");
  QTest::addColumn<QString>("otherButton");
  QTest::newRow("Frmlogin") << "Frmlogin"
                            << "txtUser"
                            << "Command1"
                            << "Command2";
  QTest::newRow("Frmadduser") << "Frmadduser"
                              << "txtUser"
                              << "Command1"
                              << "Command2";
  QTest::newRow("Frmcheckpwd") << "Frmcheckpwd"
                               << "txtChUser"
                               << "cmdChPwdOk"
                               << "cmdChPwdCancel";
  QTest::newRow("FrmExcel") << "FrmExcel"
                            << "Text1"
                            << "Command1"
                            << "Command2";
  QTest::newRow("FrmStatistics") << "FrmStatistics"
                                 << "startDate"
                                 << "cmdCount" << QString();
  // The other buttons there ask for a file or a printer.
  QTest::newRow("DataReport1") << "DataReport1"
                               << "txtFirst"
                               << "cmdPreview" << QString();
}

void WindowsTest::enterPressesTheDefaultButtonOrTheButtonInFocus() {
  QFETCH(QString, window);
  QFETCH(QString, box);
  QFETCH(QString, defaultButton);
  QFETCH(QString, otherButton);
  TestDatabase test;
  ScriptedMessages messages;
  for (const bool onTheOther : {false, true}) {
    if (onTheOther && otherButton.isEmpty()) break;
    QWidget* shown = openActive(window);
    QVERIFY(shown);
    auto* chosen = child<QPushButton>(shown, defaultButton);
    QVERIFY(chosen->isDefault());
    QSignalSpy chosenClicks(chosen, &QAbstractButton::clicked);
    QWidget* pressed = child<QWidget>(shown, onTheOther ? otherButton : box);
    // On the other button the spy watches it; in the box it stands idle.
    QSignalSpy pressedClicks(onTheOther ? child<QPushButton>(shown, otherButton) : chosen,
                             &QAbstractButton::clicked);
    pressed->setFocus();
    QTest::keyClick(pressed, Qt::Key_Return);
    QCOMPARE(chosenClicks.size(), onTheOther ? 0 : 1);
    if (onTheOther) QCOMPARE(pressedClicks.size(), 1);
    WindowRegistry::closeAll();
    settle();
  }
}

// Every menu title and item carries a letter in the Chinese way, 下岗人员管理(&P), one letter
// once in each menu.
void WindowsTest::everyMenuAndItemHasItsLetter() {
  TestDatabase test;
  ScriptedMessages messages;
  QWidget* main = WindowRegistry::show(QStringLiteral("Frmmain"));
  QVERIFY(main);
  static const QRegularExpression styled(QStringLiteral("^[^&]+\\(&([A-Z])\\)$"));
  const auto lettersOf = [&](const QList<QAction*>& actions) {
    QStringList letters;
    for (QAction* action : actions) {
      if (action->isSeparator()) continue;
      const QRegularExpressionMatch match = styled.match(action->text());
      if (!match.hasMatch()) qWarning("no letter: %s", qPrintable(action->text()));
      letters << (match.hasMatch() ? match.captured(1) : QString());
    }
    return letters;
  };
  QMenuBar* bar = main->findChild<QMenuBar*>();
  const QStringList titles = lettersOf(bar->actions());
  QCOMPARE(titles.size(), 6);
  QVERIFY(!titles.contains(QString()));
  QCOMPARE(QSet<QString>(titles.begin(), titles.end()).size(), titles.size());
  for (QAction* title : bar->actions()) {
    const QStringList items = lettersOf(title->menu()->actions());
    QVERIFY2(!items.contains(QString()), qPrintable(title->text()));
    QCOMPARE(QSet<QString>(items.begin(), items.end()).size(), items.size());
  }
  QCOMPARE(withoutLetter(bar->actions().at(1)->text()), QStringLiteral("下岗人员管理"));
  QCOMPARE(bar->actions().at(1)->text(), QStringLiteral("下岗人员管理(&P)"));
}

void WindowsTest::altLetterAndF10OpenTheMenus() {
  TestDatabase test;
  ScriptedMessages messages;
  QWidget* main = openActive(QStringLiteral("Frmmain"));
  QVERIFY(main);
  QMenuBar* bar = main->findChild<QMenuBar*>();
  QMenu* persons = bar->actions().at(1)->menu();
  QTest::keyClick(main, Qt::Key_P, Qt::AltModifier);
  QTRY_VERIFY_WITH_TIMEOUT(persons->isVisible(), 30000);
  QTest::keyClick(persons, Qt::Key_Escape);
  QTest::keyClick(persons, Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(!persons->isVisible(), 30000);
  QVERIFY(QTest::qWaitForWindowActive(main, 30000));
  QTest::keyClick(main, Qt::Key_F10);
  QMenu* first = bar->actions().at(0)->menu();
  QTRY_VERIFY_WITH_TIMEOUT(first->isVisible(), 30000);
  // The item's letter opens its window.
  QTest::keyClick(first, Qt::Key_A);
  QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::find(QStringLiteral("Frmadduser")), 30000);
}

// Each window lies wholly inside the screen's free area; those that do not place themselves
// open in its middle.
void WindowsTest::everyWindowFitsTheFreeAreaOfTheScreen_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<bool>("centred");
  for (const char* name :
       {"Frmmain", "FrmExcel", "DataReport1", "FrmLog", "FrmStatistics", "FrmPersonManage",
        "FrmAddPerson", "FrmBookQuery", "FrmManage", "FrmSetType", "FrmSetbas", "Frmadduser",
        "FrmUsers", "Frmcheckpwd", "Frmlogin", "FrmHelp", "frmAbout"})
    QTest::newRow(name) << QString::fromLatin1(name) << true;
}

void WindowsTest::everyWindowFitsTheFreeAreaOfTheScreen() {
  QFETCH(QString, window);
  QFETCH(bool, centred);
  TestDatabase test;
  ScriptedMessages messages;
  QWidget* shown = WindowRegistry::show(window);
  QVERIFY(shown);
  QVERIFY(QTest::qWaitForWindowExposed(shown, 30000));
  const QRect area = shown->screen()->availableGeometry();
  // A window that cannot be made that small (its least size is larger than the test's screen)
  // starts at the area's corner; real screens are larger.
  const QSize least = shown->minimumSizeHint().expandedTo(shown->minimumSize());
  if (least.width() > area.width() || least.height() > area.height()) {
    QVERIFY(area.contains(shown->frameGeometry().topLeft()));
    return;
  }
  QVERIFY2(area.contains(shown->frameGeometry()),
           qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                          .arg(shown->frameGeometry().x())
                          .arg(shown->frameGeometry().y())
                          .arg(shown->frameGeometry().width())
                          .arg(shown->frameGeometry().height())
                          .arg(area.width())
                          .arg(area.height())));
  if (centred) {
    // Placed before the window manager adds its frame: within a frame's width of the middle.
    const QPoint middle = area.center() - shown->geometry().center();
    const int frame = (shown->frameGeometry().width() - shown->geometry().width()) / 2 + 1;
    QVERIFY2(qAbs(middle.x()) <= frame && qAbs(middle.y()) <= frame + 1,
             qPrintable(QStringLiteral("%1 off the middle by %2,%3")
                            .arg(window)
                            .arg(middle.x())
                            .arg(middle.y())));
  }
}

// A window moved and resized by the clerk opens there again, also after the program's end.
void WindowsTest::sizeAndPlaceAreRememberedBetweenRuns() {
  TestDatabase test;
  ScriptedMessages messages;
  const QByteArray forgetting = qgetenv("VELMORA_FORGET_WINDOWS");
  qunsetenv("VELMORA_FORGET_WINDOWS");
  QWidget* log = WindowRegistry::show(QStringLiteral("FrmLog"));
  QVERIFY(QTest::qWaitForWindowExposed(log, 30000));
  const QRect chosen(QPoint(10, 20), QSize(500, 360));
  log->setGeometry(chosen);
  QTRY_COMPARE_WITH_TIMEOUT(log->geometry(), chosen, 30000);
  WindowRegistry::closeAll();
  settle();
  log = WindowRegistry::show(QStringLiteral("FrmLog"));
  QVERIFY(QTest::qWaitForWindowExposed(log, 30000));
  QCOMPARE(log->geometry(), chosen);
  qputenv("VELMORA_FORGET_WINDOWS", forgetting);
}

// A click on the main window never buries an open window of the program under it.
void WindowsTest::windowsStayAboveTheMainWindow() {
  TestDatabase test;
  ScriptedMessages messages;
  QWidget* main = WindowRegistry::show(QStringLiteral("Frmmain"));
  QVERIFY(main);
  for (const char* name : {"FrmExcel", "FrmPersonManage", "DataReport1"}) {
    QWidget* window = WindowRegistry::show(QString::fromLatin1(name));
    QVERIFY(window);
    QVERIFY(window->windowHandle());
    QCOMPARE(window->windowHandle()->transientParent(), main->windowHandle());
  }
}

QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"

// However it is asked for (a menu item is hidden from him, but another window or a shortcut
// could still ask), a window of the administrators' does not open for a clerk.
void WindowsTest::administratorsWindowsRefuseAClerk_data() {
  QTest::addColumn<QString>("window");
  for (const char* name : {"Frmadduser", "FrmUsers", "FrmSetbas", "FrmSetType", "FrmMigrate"})
    QTest::newRow(name) << QString::fromLatin1(name);
}

void WindowsTest::administratorsWindowsRefuseAClerk() {
  QFETCH(QString, window);
  TestDatabase test;
  ScriptedMessages messages;
  Session::setRole(AccountRoles::kClerk);
  QWidget* shown = WindowRegistry::show(window);
  Session::setRole(AccountRoles::kAdministrator);
  QVERIFY(!shown);
  QVERIFY(!WindowRegistry::find(window));
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("仅管理员可用")});
  // The same window opens for an administrator.
  QVERIFY(WindowRegistry::show(window));
}
