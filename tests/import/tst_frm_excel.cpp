/*
 * Qt Test suite that drives the FrmExcel import window by calling its handlers (Drive1_Change,
 * Dir1_Activate, Command1_Click, Command2_Click) and reading back its drive, folder and file
 * lists, its Text1 box and its progress widgets. Message boxes go through ScriptedMessages, which
 * takes queued answers through answerNext and keeps a log of every box shown.
 * FolderAccess::setProbe replaces the folder check so that device and path errors can be staged
 * without real hardware. Import cases open a fresh TestDatabase as the main database and count
 * t_person rows afterwards. cleanup puts the probe back and closes registered windows after every
 * test, so no state carries over from one case into the next.
 */
#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "data/Database.h"
#include "data/SqlQuery.h"
#include "desks/PausedImport.h"
#include "import/DriveList.h"
#include "import/FileList.h"
#include "import/Fixtures.h"
#include "import/FolderAccess.h"
#include "import/FolderList.h"
#include "import/FrmExcel.h"
#include "import/ImportWindows.h"
#include "shell/Frmmain.h"
#include "shell/Messages.h"
#include "shell/WindowRegistry.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

using Messages::Answer;

namespace {

// Returns each entry's trimmed text in list order. Comparisons against it therefore also fix the
// order the window lists files in: listsAreLinked expects book.xlsx, x.xls, Y.XLS, which is
// alphabetical without regard to letter case.
QStringList itemsOf(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text().trimmed();
  return texts;
}

// Leaves an empty file at `path`, or cuts an existing one to zero length. The result of open is
// not checked, and QFile closes the file when `file` leaves scope.
void touch(const QString& path) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
}

// A sheet of persons 1..rows (problems.csv's header), each row as the import takes it.
void writeCsv(const QString& path, int firstKey, int lastKey) {
  // Only the first line of problems.csv is copied, so the header matches the fixture's columns
  // exactly. A QVERIFY failing inside this void helper returns from the helper only; the calling
  // test then goes on.
  QFile source(Fixtures::path(QStringLiteral("problems.csv")));
  QVERIFY(source.open(QIODevice::ReadOnly));
  const QByteArray header = source.readLine();
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(header);
  // Both bounds are included, so (1, 3) writes the header and then persons 1, 2 and 3, named 人员1..
  // with numbers ID1... A range such as (1, 0) writes the header alone.
  for (int key = firstKey; key <= lastKey; ++key)
    file.write(QStringLiteral("%1,人员%1,男,40,1966-1-1,,,,,,,,,,,2006-1-1,身份证,ID%1,否,\n")
                   .arg(key)
                   .toUtf8());
}

// Looks for an exact name match and makes that item current. The window responds to the change by
// starting its check of the file, which is why the tests read Text1 right after calling this.
void selectFile(FrmExcel& window, const QString& name) {
  const QList<QListWidgetItem*> found = window.File1->findItems(name, Qt::MatchExactly);
  QVERIFY(!found.isEmpty());
  window.File1->setCurrentItem(found.first());
}

}  // namespace

class FrmExcelTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once before the first test, so the registry and Frmmain's actions can open FrmExcel.
  void initTestCase() { registerImportWindows(); }
  void cleanup();
  void showsItsCaptionsAndStartsInTheCurrentFolder();
  void opensFromMenuAndToolbar_data();
  void opensFromMenuAndToolbar();
  void listsAreLinked();
  void unavailableDeviceAsksUntilRetrySucceedsOrCancel_data();
  void unavailableDeviceAsksUntilRetrySucceedsOrCancel();
  void otherErrorsOfferAbortRetryIgnore_data();
  void otherErrorsOfferAbortRetryIgnore();
  void importReportsSuccessThenTheRepeatedNumber();
  void importRefusesWithoutAChosenFile();
  void importWaitingForAnotherDesksImportSaysSoAndGoesOn();
  void choosingAFileShowsItsRowsAndProblems();
  void aLargeFileIsCheckedWhileTheWindowGoesOn();
  void aFileReplacedByAPipeIsRefusedAtOnce();
  void checkShowsHowFarItGotAndCanBeStopped();
  void importAgainSaysWhatWasAddedAndPassedOver_data();
  void importAgainSaysWhatWasAddedAndPassedOver();
  void cancelledImportWritesNothing();
  void cancelClosesTheWindow();
};

// Runs after every test: it clears the probe so later windows see the real folders, closes every
// window the registry holds, then calls settle before the next case starts.
void FrmExcelTest::cleanup() {
  FolderAccess::setProbe({});
  WindowRegistry::closeAll();
  settle();
}

// The window takes its starting folder from the process's current directory when it is built, so
// the directory is switched only around the constructor. Dir1 reports the canonical path, which is
// why the expected side uses canonicalPath.
void FrmExcelTest::showsItsCaptionsAndStartsInTheCurrentFolder() {
  QTemporaryDir dir;
  touch(dir.filePath(QStringLiteral("a.xls")));
  const QString before = QDir::currentPath();
  QDir::setCurrent(dir.path());
  FrmExcel window;
  // The directory is restored before any comparison, so a failing QCOMPARE cannot leave the rest
  // of the run inside a temporary folder that is about to be removed.
  QDir::setCurrent(before);
  QCOMPARE(window.windowTitle(), QStringLiteral("excel导入数据库"));
  QCOMPARE(child<QLabel>(&window, "Label1")->text(), QStringLiteral("请选择有效数据文件："));
  QCOMPARE(child<QLabel>(&window, "Label2")->text(), QStringLiteral("驱动器："));
  QCOMPARE(child<QGroupBox>(&window, "Frame1")->title(), QStringLiteral("文件夹"));
  QCOMPARE(child<QGroupBox>(&window, "Frame2")->title(), QStringLiteral("文件列表"));
  QCOMPARE(child<QPushButton>(&window, "Command1")->text(), QStringLiteral("导入"));
  QCOMPARE(child<QPushButton>(&window, "Command2")->text(), QStringLiteral("取 消"));
  QCOMPARE(window.Drive1->itemData(0).toString(), QDir::homePath());
  QCOMPARE(window.Dir1->path(), QDir(dir.path()).canonicalPath());
  QCOMPARE(window.File1->path(), window.Dir1->path());
  QCOMPARE(itemsOf(window.File1), QStringList{"a.xls"});
}

// Each row is the objectName of a QAction on Frmmain, one from the menu and one from the toolbar;
// both must open the window.
void FrmExcelTest::opensFromMenuAndToolbar_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("menu") << "mnubookreturn";
  QTest::newRow("toolbar") << "three";
}

void FrmExcelTest::opensFromMenuAndToolbar() {
  QFETCH(QString, how);
  Frmmain main;
  // No FrmExcel may be registered before the trigger, so finding one afterwards proves the action
  // opened it.
  QVERIFY(!WindowRegistry::find<FrmExcel>());
  main.findChild<QAction*>(how)->trigger();
  QVERIFY(WindowRegistry::find<FrmExcel>());
}

// The folder holds x.xls, Y.XLS, book.xlsx, z.txt and sub/w.Xls. The file list must show the
// workbook extensions in any letter case, leave out the .txt file and stay out of sub.
void FrmExcelTest::listsAreLinked() {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("sub/deeper"));
  for (const char* name : {"x.xls", "Y.XLS", "z.txt", "book.xlsx", "sub/w.Xls"})
    touch(dir.filePath(QLatin1String(name)));
  FrmExcel window;
  // addDrive appends the folder as a drive. Choosing the last index and calling Drive1_Change by
  // hand stands in for the clerk picking that drive, which moves Dir1 and File1 to its root.
  window.Drive1->addDrive(dir.path());
  window.Drive1->setCurrentIndex(window.Drive1->count() - 1);
  window.Drive1_Change();
  QCOMPARE(window.Dir1->path(), dir.path());
  QCOMPARE(itemsOf(window.File1), (QStringList{"book.xlsx", "x.xls", "Y.XLS"}));
  // Only the end of the list is pinned down; entries before the subfolder are not checked.
  QVERIFY(itemsOf(window.Dir1).endsWith(QStringLiteral("sub")));

  const QString sub = dir.filePath(QStringLiteral("sub"));
  // Activating a folder moves both lists to it. The drive stays the same because sub lies under
  // the drive that was added.
  window.Dir1_Activate(sub);
  QCOMPARE(window.Dir1->path(), sub);
  QCOMPARE(window.File1->path(), sub);
  QCOMPARE(itemsOf(window.File1), QStringList{"w.Xls"});
  QVERIFY(itemsOf(window.Dir1).endsWith(QStringLiteral("deeper")));
  QCOMPARE(window.Drive1->drive(), dir.path());

  // Enter in the folder list opens the folder in focus; it does not start the import.
  window.show();
  // keyClick goes through the event system, so the window has to be shown and active before the
  // key reaches Dir1.
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  // The last row is "deeper", the only folder inside sub.
  window.Dir1->setCurrentRow(window.Dir1->count() - 1);
  window.Dir1->setFocus();
  QTest::keyClick(window.Dir1, Qt::Key_Return);
  QCOMPARE(window.Dir1->path(), dir.filePath(QStringLiteral("sub/deeper")));
}

// In the first row the probe fails twice and two Retry answers are queued; the third probe
// succeeds, so two boxes appear and the drive changes. In the second row the probe would fail 1000
// times, and Cancel after one Retry ends the asking with the old folder and drive kept.
void FrmExcelTest::unavailableDeviceAsksUntilRetrySucceedsOrCancel_data() {
  QTest::addColumn<int>("unavailableFor");  // checks that fail before the medium is in
  QTest::addColumn<QList<Answer>>("answers");
  QTest::addColumn<bool>("changed");
  QTest::newRow("medium inserted after two retries")
      << 2 << QList<Answer>{Answer::Retry, Answer::Retry} << true;
  QTest::newRow("clerk gives up") << 1000 << QList<Answer>{Answer::Retry, Answer::Cancel} << false;
}

void FrmExcelTest::unavailableDeviceAsksUntilRetrySucceedsOrCancel() {
  QFETCH(int, unavailableFor);
  QFETCH(QList<Answer>, answers);
  QFETCH(bool, changed);
  QTemporaryDir dir;
  int failures = 0;
  // The probe returns DeviceUnavailable for the new drive the first `unavailableFor` times it is
  // asked and Ready otherwise, so each Retry probes again. Every other path is Ready, so the
  // window opens normally. The lambda captures by reference, which makes the counter and dir
  // shared with this test.
  FolderAccess::setProbe([&](const QString& path) {
    if (path == dir.path() && failures < unavailableFor) {
      ++failures;
      return FolderAccess::State::DeviceUnavailable;
    }
    return FolderAccess::State::Ready;
  });
  FrmExcel window;
  const QString before = window.Dir1->path();
  const QString beforeDrive = window.Drive1->drive();
  window.Drive1->addDrive(dir.path());
  window.Drive1->setCurrentIndex(window.Drive1->count() - 1);
  // Answers are queued before Drive1_Change, which asks for them while it runs.
  ScriptedMessages messages;
  for (Answer answer : answers) messages.answerNext(answer);
  window.Drive1_Change();
  // One box per failed probe that got an answer: the count proves the window stops asking once a
  // Retry succeeds or Cancel is chosen.
  QCOMPARE(messages.log().size(), answers.size());
  for (const Messages::Shown& shown : messages.log()) {
    QCOMPARE(shown.text, QStringLiteral("磁盘驱动器设备不能用,请换盘再试"));
    QCOMPARE(shown.title, QStringLiteral("错误"));
    QCOMPARE(shown.buttons, Messages::Buttons::RetryCancel);
    QCOMPARE(shown.icon, Messages::Icon::Critical);
  }
  QCOMPARE(window.Dir1->path(), changed ? dir.path() : before);
  QCOMPARE(window.Drive1->drive(), changed ? dir.path() : beforeDrive);
}

// Only Retry probes again and moves to the folder; Abort and Ignore both keep the previous folder.
void FrmExcelTest::otherErrorsOfferAbortRetryIgnore_data() {
  QTest::addColumn<Answer>("answer");
  QTest::addColumn<bool>("changed");
  QTest::newRow("retry") << Answer::Retry << true;
  QTest::newRow("abort") << Answer::Abort << false;
  QTest::newRow("ignore") << Answer::Ignore << false;
}

void FrmExcelTest::otherErrorsOfferAbortRetryIgnore() {
  QFETCH(Answer, answer);
  QFETCH(bool, changed);
  QTemporaryDir dir;
  const QString sub = dir.filePath(QStringLiteral("gone"));
  bool failed = false;
  // The probe fails just the first check of "gone", with NotFound, and reports Ready after that.
  FolderAccess::setProbe([&](const QString& path) {
    if (path == sub && !failed) {
      failed = true;
      return FolderAccess::State::NotFound;
    }
    return FolderAccess::State::Ready;
  });
  // The folder really exists, so after Retry the real listing of it can succeed; only the probe
  // reports it missing.
  QDir(dir.path()).mkdir(QStringLiteral("gone"));
  FrmExcel window;
  const QString before = window.Dir1->path();
  ScriptedMessages messages;
  messages.answerNext(answer);
  window.Dir1_Activate(sub);
  QCOMPARE(messages.log().size(), 1);
  // The text ends with the full path that failed.
  QCOMPARE(messages.last().text, QStringLiteral("76-路径未找到: ") + sub);
  QCOMPARE(messages.last().title, QStringLiteral("错误"));
  QCOMPARE(messages.last().buttons, Messages::Buttons::AbortRetryIgnore);
  QCOMPARE(messages.last().icon, Messages::Icon::Critical);
  QCOMPARE(window.Dir1->path(), changed ? sub : before);
}

// persons-writeexcel.xls holds three persons, and three imports of it show three outcomes. The
// first adds all 3. The second finds all 3 identical to stored rows and skips them. The third runs
// after person 101 has been renamed, so sheet row 2 now clashes with the stored 101, and the
// import stops there having imported 0 rows.
void FrmExcelTest::importReportsSuccessThenTheRepeatedNumber() {
  TestDatabase database;
  Database::openMain(database.location());
  FrmExcel window;
  window.Dir1_Activate(Fixtures::path(QString()));
  selectFile(window, QStringLiteral("persons-writeexcel.xls"));
  ScriptedMessages messages;
  window.Command1_Click();
  QCOMPARE(messages.log().size(), 1);
  QCOMPARE(messages.last().text, QStringLiteral("添加成功！！\n添加了3行。"));
  QCOMPARE(messages.last().title, QStringLiteral("Velmora管理"));
  QCOMPARE(messages.last().buttons, Messages::Buttons::Ok);
  QCOMPARE(messages.last().icon, Messages::Icon::None);
  QCOMPARE(database.count(QStringLiteral("t_person")), 3);

  window.Command1_Click();
  QCOMPARE(messages.log().size(), 2);
  QCOMPARE(messages.last().text,
           QStringLiteral("没有添加新的人员：全部3行与登记簿中的人员完全相同，已跳过。"));
  QCOMPARE(database.count(QStringLiteral("t_person")), 3);

  // Only the stored name changes, so the sheet's row for 101 is no longer identical and counts as
  // a clash instead of a skip.
  Sql::exec(database.db(), QStringLiteral("UPDATE t_person SET 人员姓名 = ? WHERE 编号 = 101"),
            {QStringLiteral("别人")});
  window.Command1_Click();
  QCOMPARE(messages.log().size(), 3);
  QVERIFY2(
      messages.last().text.startsWith(QStringLiteral("工作表第2行A列（编号）：编号101已存在。")),
      qPrintable(messages.last().text));
  QVERIFY(messages.last().text.contains(QStringLiteral("此前的0行已导入")));
  QCOMPARE(messages.last().title, QStringLiteral("错误"));
  QCOMPARE(database.count(QStringLiteral("t_person")), 3);
  // After the imports the list still holds one entry for each .xls, .xlsx and .csv file in the
  // fixtures folder.
  QCOMPARE(
      itemsOf(window.File1).size(),
      QDir(Fixtures::path(QString()))
          .entryList({QStringLiteral("*.xls"), QStringLiteral("*.xlsx"), QStringLiteral("*.csv")},
                     QDir::Files)
          .size());
}

void FrmExcelTest::importWaitingForAnotherDesksImportSaysSoAndGoesOn() {
  TestDatabase database;
  // The case is skipped unless the test database is Postgres.
  if (!TestDatabase::usingPostgres()) QSKIP("a database file lets one desk write at a time");
  Database::openMain(database.location());
  // PausedImport stands for another desk importing persons 1001..1600, which is 1600 − 1001 + 1 =
  // 600 rows, and stays paused until resume(). Together with this window's 3 rows that makes the
  // 603 checked at the end.
  PausedImport other(database.location(), 1001, 1600);
  QCOMPARE(other.error(), QString());
  FrmExcel window;
  window.Dir1_Activate(Fixtures::path(QString()));
  selectFile(window, QStringLiteral("persons-writeexcel.xls"));
  ScriptedMessages messages;

  // What the window says while it waits; the other desk's import ends once it was said.
  QString said;
  // Command1_Click blocks until the import ends, so this 10 ms timer has to fire from inside it.
  // It resumes the other import only once the progress label names the other computer, so `said`
  // holds exactly the waiting text.
  QTimer watch;
  watch.setInterval(10);
  connect(&watch, &QTimer::timeout, [&] {
    const auto* progress = window.findChild<QProgressDialog*>();
    if (!progress || !progress->isVisible() || !progress->labelText().contains(u"另一台电脑"))
      return;
    said = progress->labelText();
    watch.stop();
    other.resume();
  });
  watch.start();
  window.Command1_Click();
  // resume is called again after the click, so the other desk is released even if the label never
  // matched.
  watch.stop();
  other.resume();

  QCOMPARE(said,
           QStringLiteral("另一台电脑正在导入数据，等它完成后再导入persons-writeexcel.xls……"));
  QCOMPARE(messages.texts(), QStringList{"添加成功！！\n添加了3行。"});
  QCOMPARE(other.error(), QString());
  QCOMPARE(other.result().imported, 600);
  QCOMPARE(database.count(QStringLiteral("t_person")), 603);
  Database::closeMain();
}

void FrmExcelTest::importRefusesWithoutAChosenFile() {
  TestDatabase database;
  Database::openMain(database.location());
  FrmExcel window;
  window.Dir1_Activate(Fixtures::path(QString()));
  // Both the selection and the current item are cleared, so the file list has no chosen file at
  // all.
  window.File1->clearSelection();
  window.File1->setCurrentItem(nullptr);
  ScriptedMessages messages;
  window.Command1_Click();
  QCOMPARE(messages.log().size(), 1);
  QVERIFY(messages.last().text.contains(QStringLiteral("请先在文件列表中选择")));
  QCOMPARE(messages.last().title, QStringLiteral("错误"));
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
}

// Choosing a file starts the check; Text1 starts with 正在检查 until it is done.
void FrmExcelTest::choosingAFileShowsItsRowsAndProblems() {
  TestDatabase database;
  Database::openMain(database.location());
  FrmExcel window;
  window.Dir1_Activate(Fixtures::path(QString()));
  selectFile(window, QStringLiteral("problems.csv"));
  QTRY_VERIFY_WITH_TIMEOUT(!window.Text1->toPlainText().startsWith(QStringLiteral("正在检查")),
                           Patience::kHangMilliseconds);
  QStringList lines = window.Text1->toPlainText().split(u'\n');
  // The fixture's made-up identity numbers draw warnings, which have tests of their own.
  lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("提醒：")); });
  // Once the 提醒： lines are removed, four lines remain: the summary (6 rows, 3 problems, 7
  // warnings) and one line for each problem, listed in sheet order.
  QCOMPARE(lines.size(), 4);
  QCOMPARE(lines.first(),
           QStringLiteral("共6行；发现3个问题，导入将在第一个问题处停止。另有7条提醒。"));
  QCOMPARE(lines.at(1), QStringLiteral("工作表第3行E列（出生年月）：“1970年5月”不是日期"));
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);

  // A cut-short .xlsx is reported as damaged in the same box.
  selectFile(window, QStringLiteral("damaged-cut-short.xlsx"));
  QTRY_VERIFY_WITH_TIMEOUT(window.Text1->toPlainText().contains(QStringLiteral("已损坏或不完整")),
                           Patience::kHangMilliseconds);
}

// A sheet of many rows is checked on a thread of its own: the window says so and goes on
// answering, and a file chosen meanwhile stops that check and shows its own result alone.
void FrmExcelTest::aLargeFileIsCheckedWhileTheWindowGoesOn() {
  TestDatabase database;
  Database::openMain(database.location());
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QFile source(Fixtures::path(QStringLiteral("problems.csv")));
  QVERIFY(source.open(QIODevice::ReadOnly));
  const QByteArray small = source.readAll();
  QFile smallCopy(folder.filePath(QStringLiteral("small.csv")));
  QVERIFY(smallCopy.open(QIODevice::WriteOnly));
  smallCopy.write(small);
  smallCopy.close();
  QFile large(folder.filePath(QStringLiteral("large.csv")));
  QVERIFY(large.open(QIODevice::WriteOnly));
  // Writes the header line of problems.csv, including its newline.
  large.write(small.left(small.indexOf('\n') + 1));
  // With 60000 rows the check is still running when the next file is chosen.
  for (int key = 1; key <= 60000; ++key)
    large.write(QStringLiteral("%1,人员%1,男,40,1966-1-1,,,,,,,,,,,2006-1-1,身份证,ID%1,否,\n")
                    .arg(key)
                    .toUtf8());
  large.close();

  FrmExcel window;
  window.Dir1_Activate(folder.path());
  selectFile(window, QStringLiteral("large.csv"));
  // The waiting text appears as soon as the file is chosen, before any reading finishes.
  QCOMPARE(window.Text1->toPlainText(), QStringLiteral("正在检查large.csv……"));
  // Choosing small.csv must replace large.csv's waiting text and stop its check.
  selectFile(window, QStringLiteral("small.csv"));
  QCOMPARE(window.Text1->toPlainText(), QStringLiteral("正在检查small.csv……"));
  QTRY_VERIFY_WITH_TIMEOUT(window.Text1->toPlainText().startsWith(QStringLiteral("共6行")),
                           Patience::kHangMilliseconds);
  const QString shown = window.Text1->toPlainText();
  // After 300 ms the text is unchanged, so the stopped check of large.csv never overwrote
  // small.csv's result.
  QTest::qWait(300);
  QCOMPARE(window.Text1->toPlainText(), shown);

  // Choosing large.csv again starts a new check, which runs to its end with 60000 rows.
  selectFile(window, QStringLiteral("large.csv"));
  QTRY_VERIFY_WITH_TIMEOUT(window.Text1->toPlainText().startsWith(QStringLiteral("共60000行")),
                           Patience::kHangMilliseconds);
}

// The list shows a file that is then replaced by a pipe: choosing it and importing it are
// refused at once instead of waiting for someone to write to the pipe.
void FrmExcelTest::aFileReplacedByAPipeIsRefusedAtOnce() {
  TestDatabase database;
  Database::openMain(database.location());
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("人员.csv"));
  // The list is filled while the path is still an ordinary file. It is then swapped for a FIFO
  // with mode 0600. Opening a FIFO to read blocks until some writer opens it, so the refusal has
  // to come before any read.
  touch(path);
  FrmExcel window;
  window.Dir1_Activate(folder.path());
  QVERIFY(QFile::remove(path));
  QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  const QString refused =
      QStringLiteral("不是普通文件（可能是管道、设备或文件夹），没有导入任何数据。");
  selectFile(window, QStringLiteral("人员.csv"));
  // 60000 ms is only an upper bound on how long the test waits.
  QTRY_VERIFY_WITH_TIMEOUT(window.Text1->toPlainText().endsWith(refused), 60000);
  ScriptedMessages messages;
  // The import refuses with the same reason and writes no row.
  window.Command1_Click();
  QCOMPARE(messages.log().size(), 1);
  QVERIFY2(messages.last().text.endsWith(refused), qPrintable(messages.last().text));
  QCOMPARE(messages.last().title, QStringLiteral("错误"));
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
}

// The check of a large sheet shows how many rows it has read, and 停止检查 ends it: its result
// never comes.
void FrmExcelTest::checkShowsHowFarItGotAndCanBeStopped() {
  TestDatabase database;
  Database::openMain(database.location());
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  writeCsv(folder.filePath(QStringLiteral("large.csv")), 1, 20000);
  FrmExcel window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.Dir1_Activate(folder.path());
  auto* bar = child<QProgressBar>(&window, QStringLiteral("prgCheck"));
  auto* stop = child<QPushButton>(&window, QStringLiteral("cmdStopCheck"));
  QVERIFY(bar && stop);
  QCOMPARE(stop->text(), QStringLiteral("停止检查"));
  // The bar and the stop button stay hidden until a check is running.
  QVERIFY(!bar->isVisible() && !stop->isVisible());
  // The spy records every value the bar takes, so the test can count the steps afterwards.
  QSignalSpy advanced(bar, &QProgressBar::valueChanged);

  selectFile(window, QStringLiteral("large.csv"));
  QVERIFY(bar->isVisible() && stop->isVisible());
  // Every step of the check is shown before its result.
  QTRY_VERIFY_WITH_TIMEOUT(window.Text1->toPlainText().startsWith(QStringLiteral("共20000行")),
                           60000);
  QVERIFY(!bar->isVisible() && !stop->isVisible());
  // More than 10 updates, the last one at least 19000 of the 20000 rows, show that progress was
  // reported step by step while reading and nearly reached the end.
  QVERIFY(advanced.size() > 10);
  QVERIFY(advanced.last().first().toInt() >= 19000);

  // Chosen again and stopped at once.
  window.File1->clearSelection();
  // The stop button is visible again, so the new check is running when it is clicked.
  selectFile(window, QStringLiteral("large.csv"));
  QVERIFY(stop->isVisible());
  QTest::mouseClick(stop, Qt::LeftButton);
  // Clicking stop changes the text at once and hides both widgets.
  QCOMPARE(window.Text1->toPlainText(), QStringLiteral("检查已停止。"));
  QVERIFY(!bar->isVisible() && !stop->isVisible());
  // The 500 ms wait gives a late result of the stopped check time to appear; it must not.
  QTest::qWait(500);
  QCOMPARE(window.Text1->toPlainText(), QStringLiteral("检查已停止。"));
  Database::closeMain();
}

// The register gets persons 1..registered and the sheet holds 1..inSheet. For 300 and 700 that
// means 300 identical rows skipped and 700 − 300 = 400 added.
void FrmExcelTest::importAgainSaysWhatWasAddedAndPassedOver_data() {
  QTest::addColumn<int>("registered");  // persons 1.. in the register before
  QTest::addColumn<int>("inSheet");     // persons 1.. in the sheet
  QTest::addColumn<QString>("said");
  QTest::newRow("all registered")
      << 700 << 700 << "没有添加新的人员：全部700行与登记簿中的人员完全相同，已跳过。";
  QTest::newRow("some registered")
      << 300 << 700 << "添加成功！！\n添加了400行；另有300行与登记簿中的人员完全相同，已跳过。";
  QTest::newRow("none registered") << 0 << 700 << "添加成功！！\n添加了700行。";
}

void FrmExcelTest::importAgainSaysWhatWasAddedAndPassedOver() {
  QFETCH(int, registered);
  QFETCH(int, inSheet);
  QFETCH(QString, said);
  TestDatabase database;
  Database::openMain(database.location());
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  writeCsv(folder.filePath(QStringLiteral("before.csv")), 1, registered);
  writeCsv(folder.filePath(QStringLiteral("sheet.csv")), 1, inSheet);
  FrmExcel window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.Dir1_Activate(folder.path());
  auto* import = child<QPushButton>(&window, QStringLiteral("Command1"));
  ScriptedMessages messages;
  // When registered is 0, before.csv holds only its header and is never imported. The messages
  // from its import are cleared, so only sheet.csv's message is compared.
  if (registered > 0) {
    selectFile(window, QStringLiteral("before.csv"));
    QTest::mouseClick(import, Qt::LeftButton);
    QCOMPARE(database.count(QStringLiteral("t_person")), registered);
    messages.clear();
  }
  selectFile(window, QStringLiteral("sheet.csv"));
  QTest::mouseClick(import, Qt::LeftButton);
  QCOMPARE(messages.texts(), QStringList{said});
  // The register ends with inSheet persons, because the persons imported before are the first ones
  // in the sheet and their rows are identical.
  QCOMPARE(database.count(QStringLiteral("t_person")), inSheet);
  Database::closeMain();
}

// 取消导入 in the progress of a large import: not a row of it is written, as if it had never
// started, and the clerk is told so.
void FrmExcelTest::cancelledImportWritesNothing() {
  TestDatabase database;
  Database::openMain(database.location());
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  writeCsv(folder.filePath(QStringLiteral("large.csv")), 1, 20000);
  FrmExcel window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.Dir1_Activate(folder.path());
  selectFile(window, QStringLiteral("large.csv"));
  ScriptedMessages messages;
  QString button;
  QTimer watch;
  // An interval of 0 fires on every pass of the event loop that runs during the import.
  watch.setInterval(0);
  connect(&watch, &QTimer::timeout, [&] {
    auto* progress = window.findChild<QProgressDialog*>();
    if (!progress || !progress->isVisible()) return;
    // Each push button in the progress dialog is clicked and its text recorded; the test expects
    // the text 取消导入.
    for (auto* cancel : progress->findChildren<QPushButton*>()) {
      button = cancel->text();
      QTest::mouseClick(cancel, Qt::LeftButton);
      watch.stop();
    }
  });
  watch.start();
  QTest::mouseClick(child<QPushButton>(&window, QStringLiteral("Command1")), Qt::LeftButton);
  watch.stop();
  QCOMPARE(button, QStringLiteral("取消导入"));
  QCOMPARE(messages.texts(), QStringList{"导入已取消，没有写入任何人员。"});
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
  // t_log is empty as well: a cancelled import leaves no log entry.
  QCOMPARE(database.count(QStringLiteral("t_log")), 0);
  Database::closeMain();
}

void FrmExcelTest::cancelClosesTheWindow() {
  // The QPointer becomes null once the window is deleted, so after Command2_Click and settle the
  // window must be destroyed, not just hidden.
  QPointer<FrmExcel> window = WindowRegistry::show<FrmExcel>();
  QVERIFY(window->isVisible());
  window->Command2_Click();
  settle();
  QVERIFY(window.isNull());
}

QTEST_MAIN(FrmExcelTest)
#include "tst_frm_excel.moc"
