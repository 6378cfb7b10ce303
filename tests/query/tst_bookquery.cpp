/*
 * Drives the book query window, FrmBookQuery, the way a clerk would. Each test builds a fresh
 * TestDatabase and mostly fills it with `fill`, then opens the window through WindowRegistry. It
 * finds the window's widgets with `child<>` by their object names. Results are read from the
 * grid's source model, as `gridNames` does, and from the `lblCount` label. ScriptedMessages stands
 * in for the window's messages, and its `log` and `texts` show whether a message appeared. The two
 * large-register tests lower the KeysetTableModel's probe keys and patience so that a search fills
 * the grid in two stages.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QInputMethodEvent>
#include <QtTest>

#include "data/KeysetTableModel.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "query/FrmBookQuery.h"
#include "query/QueryWindows.h"
#include "shell/GridView.h"
#include "shell/Messages.h"
#include "shell/WindowRegistry.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

namespace {

// Typed as an input method hands over Chinese text: one committed string.
void typeText(QWidget* box, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  // sendEvent delivers the event at once, so the text is already in the box when the caller
  // presses Return on the next line.
  QCoreApplication::sendEvent(box, &event);
}

// Every person shares the same age, sex, birth date, laid-off date and district, so only the name,
// title, issued flag and registration day tell rows apart; gridShowsTheNineColumns expects these
// fixed values back.
void addPerson(const QSqlDatabase& db, const QString& name, const QString& title, bool issued,
               const QDate& registered) {
  Sql::exec(
      db,
      QStringLiteral("insert into t_person(人员姓名, 人员年龄, 人员性别, 出生年月, 人员职称, "
                     "下岗时间, 所在区, 是否办理, 登记时间) values(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      {name, QStringLiteral("40"), QStringLiteral("男"), QDate(1966, 12, 1), title,
       QDate(2005, 3, 9), QStringLiteral("和平区"), issued, registered});
}

// A register with persons on today and on other days, and a title list out of alphabetical order.
void fill(const QSqlDatabase& db) {
  // Rows go in as 张三, 李四, 张, 王五, 赵六, which is the grid order the tests expect. Days are relative
  // to today: 李四 is yesterday, 王五 is tomorrow and 赵六 has none.
  const QDate today = QDate::currentDate();
  addPerson(db, QStringLiteral("张三"), QStringLiteral("工程师"), true, today);
  addPerson(db, QStringLiteral("李四"), QStringLiteral("技术员"), false, today.addDays(-1));
  // A one-character name that also begins 张三, so an exact search for 张 and a fuzzy one give
  // different results.
  addPerson(db, QStringLiteral("张"), QStringLiteral("工人"), false, today);
  addPerson(db, QStringLiteral("王五"), QStringLiteral("工人"), false, today.addDays(1));
  // Registered before the day was recorded.
  addPerson(db, QStringLiteral("赵六"), QStringLiteral("工人"), false, QDate());
  // The titles go in as 技术员, 工程师, 工人, and openingShowsEveryoneAndEmptyCriteria expects the combo
  // box to list them in that same order.
  for (const char* title : {"技术员", "工程师", "工人"})
    Sql::exec(db, QStringLiteral("insert into t_level(职称名称) values(?)"),
              {QString::fromUtf8(title)});
}

QStringList gridNames(const FrmBookQuery* window) {
  // Reads the grid's source model, so the names come in that model's row order. Column 1 is 人员姓名,
  // because column 0 is 编号.
  const QAbstractItemModel* rows =
      child<GridView>(window, QStringLiteral("DataGrid1"))->sourceModel();
  QStringList names;
  for (int row = 0; row < rows->rowCount(); ++row) names << rows->index(row, 1).data().toString();
  return names;
}

QStringList itemsOf(const QComboBox* box) {
  QStringList items;
  // Lists the items only. The edit text is checked apart through currentText, since a typed text
  // need not be an item.
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

}  // namespace

// QtTest runs initTestCase once, then each private slot in declaration order, calling cleanup
// after each one.
class BookQueryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void openingShowsEveryoneAndEmptyCriteria();
  void gridShowsTheNineColumns();
  void defaultSizeShowsEveryColumn();
  void searchRightAfterOpeningFindsEveryMatchingPerson();
  void datesCountOnlyWhileTickedAndAreKept();
  void searchesByTheCriteriaSet_data();
  void searchesByTheCriteriaSet();
  void searchWithNoResultSaysSo();
  void largeSearchWithNoResultSaysSoWhenRead();
  void enterAnywhereSearches();
  void clearKeepsDatesCheckBoxAndGrid();
  void closeUnloadsAndReopeningStartsAfresh();
  void searchOfALargeRegisterShowsItsFirstRowsThenTheRest();
};

void BookQueryTest::initTestCase() {
  // Must come before any WindowRegistry::show here, since the tests open the window by its
  // registered name.
  registerQueryWindows();
}

void BookQueryTest::cleanup() {
  // Closing and settling here means every test opens a new window rather than one left over from
  // the previous test.
  WindowRegistry::closeAll();
  settle();
}

void BookQueryTest::openingShowsEveryoneAndEmptyCriteria() {
  TestDatabase test;
  fill(test.db());
  ScriptedMessages messages;
  // show by name yields a plain widget. qobject_cast gives null if no FrmBookQuery was made, which
  // the QVERIFY catches before any member is used.
  auto* window = qobject_cast<FrmBookQuery*>(WindowRegistry::show(QStringLiteral("FrmBookQuery")));
  QVERIFY(window);
  QCOMPARE(window->windowTitle(), QStringLiteral("查询管理"));
  QCOMPARE(child<QGroupBox>(window, QStringLiteral("Frame1"))->title(), QStringLiteral("查询条件"));
  // Nothing is ticked at opening, so all five appear, including 王五 registered tomorrow and 赵六 with
  // no day.
  QCOMPARE(gridNames(window), (QStringList{"张三", "李四", "张", "王五", "赵六"}));
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblCount"))->text(), QStringLiteral("共5人"));
  // The days of registration restrict nothing until the clerk asks for them.
  auto* dated = child<QCheckBox>(window, QStringLiteral("chkDate"));
  QVERIFY(!dated->isChecked());
  // Both days start at today even though they are disabled, so ticking chkDate alone would
  // restrict the search to today.
  QCOMPARE(child<QDateEdit>(window, QStringLiteral("startDate"))->date(), QDate::currentDate());
  QCOMPARE(child<QDateEdit>(window, QStringLiteral("endDate"))->date(), QDate::currentDate());
  QVERIFY(!child<QDateEdit>(window, QStringLiteral("startDate"))->isEnabled());
  QVERIFY(!child<QDateEdit>(window, QStringLiteral("endDate"))->isEnabled());
  auto* titles = child<QComboBox>(window, QStringLiteral("txtZc"));
  QCOMPARE(itemsOf(titles), (QStringList{"技术员", "工程师", "工人"}));
  QCOMPARE(titles->currentText(), QString());
  auto* issued = child<QComboBox>(window, QStringLiteral("txtDj"));
  QCOMPARE(itemsOf(issued), (QStringList{"是", "否"}));
  QCOMPARE(issued->currentText(), QString());
  QCOMPARE(child<QLineEdit>(window, QStringLiteral("txtName"))->text(), QString());
  auto* fuzzy = child<QCheckBox>(window, QStringLiteral("chkMoHu"));
  QCOMPARE(fuzzy->text(), QStringLiteral("执行模糊查询"));
  QVERIFY(!fuzzy->isChecked());
  QCOMPARE(child<QPushButton>(window, QStringLiteral("cmdFind"))->text(),
           QStringLiteral("开始查找"));
  QCOMPARE(child<QPushButton>(window, QStringLiteral("cmdClear"))->text(), QStringLiteral("清空"));
  QCOMPARE(child<QPushButton>(window, QStringLiteral("cmdClose"))->text(), QStringLiteral("关闭"));
  const QList<std::pair<const char*, const char*>> labels = {{"Label27", "人员姓名:"},
                                                             {"Label1", "职称:"},
                                                             {"Label3", "登记日期:"},
                                                             {"Label2", "----"},
                                                             {"Label26", "是否登记:"}};
  for (const auto& [name, caption] : labels)
    QCOMPARE(child<QLabel>(window, QLatin1String(name))->text(), QString::fromUtf8(caption));
  // An empty log means opening showed no message.
  QVERIFY(messages.log().isEmpty());
}

void BookQueryTest::gridShowsTheNineColumns() {
  TestDatabase test;
  fill(test.db());
  // 张三's issues: an older one without time or clerk, and the latest.
  Sql::exec(test.db(),
            QStringLiteral("update t_person set 证件号码 = 'Z1' where 人员姓名 = '张三'"));
  // 李四 gets a number too, though he is not issued; the stray t_favour row added below relies on
  // it.
  Sql::exec(test.db(),
            QStringLiteral("update t_person set 证件号码 = 'L4' where 人员姓名 = '李四'"));
  Sql::exec(test.db(),
            QStringLiteral("insert into t_type(编号, 类型名称, 类型简介) values(1, '甲证', ''), "
                           "(2, '乙证', '')"));
  Sql::exec(test.db(), QStringLiteral("insert into t_favour(人员编号, 类型编号) values('Z1', 2)"));
  // The key 'z1' differs in case from 张三's 'Z1'. The first row is expected to show this issue, 甲证
  // with its time and clerk, not the earlier type 2 row.
  Sql::exec(test.db(), QStringLiteral("insert into t_favour(人员编号, 类型编号, 办理时间, 经办人) "
                                      "values('z1', 1, '2007-01-02 09:30:00', 'clerk1')"));
  // A row left behind for a person no longer marked as issued shows nothing.
  Sql::exec(test.db(), QStringLiteral("insert into t_favour(人员编号, 类型编号) values('L4', 1)"));
  auto* window = WindowRegistry::show<FrmBookQuery>();
  auto* grid = child<GridView>(window, QStringLiteral("DataGrid1"));
  QCOMPARE(grid->sourceModel()->objectName(), QStringLiteral("Adodc1"));
  // Adodc1 is the KeysetTableModel the large-register tests later tune through setPatience and
  // setProbeKeys.
  QVERIFY(qobject_cast<KeysetTableModel*>(grid->sourceModel()));
  QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  QStringList headings;
  for (int c = 0; c < grid->model()->columnCount(); ++c)
    headings << grid->model()->headerData(c, Qt::Horizontal).toString();
  QCOMPARE(headings,
           (QStringList{"编号", "人员姓名", "人员年龄", "人员性别", "出生年月", "人员职称",
                        "下岗时间", "所在区", "是否办理", "优惠证类型", "办理时间", "经办人"}));
  QStringList first;
  QStringList second;
  // Starts at 1 to skip 编号, whose value the database assigns. Column 11 is 经办人, the last of the
  // twelve headings.
  for (int c = 1; c < 12; ++c) {
    first << grid->model()->index(0, c).data().toString();
    second << grid->model()->index(1, c).data().toString();
  }
  // The dates come back without leading zeros, for example 1966-12-1, while 办理时间 keeps the text it
  // was stored with.
  QCOMPARE(first, (QStringList{"张三", "40", "男", "1966-12-1", "工程师", "2005-3-9", "和平区",
                               "是", "甲证", "2007-01-02 09:30:00", "clerk1"}));
  // mid(7) starts at column 8, 是否办理. For 李四 it holds 否, and the three issue columns are blank
  // despite his t_favour row.
  QCOMPARE(second.mid(7), (QStringList{"否", "", "", ""}));
  QCOMPARE(grid->currentRow(), 0);
}

void BookQueryTest::defaultSizeShowsEveryColumn() {
  TestDatabase test;
  fill(test.db());
  auto* window = WindowRegistry::show<FrmBookQuery>();
  // Column widths and the scroll range are read only after the window is on screen.
  QVERIFY(QTest::qWaitForWindowExposed(window, Patience::kHangMilliseconds));
  auto* grid = child<GridView>(window, QStringLiteral("DataGrid1"));
  QVERIFY(window->width() >= 760);
  // A maximum of 0 means the columns fit without horizontal scrolling at the default size.
  QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
  for (int column = 0; column < grid->model()->columnCount(); ++column) {
    // Wide enough for its heading and every text in it.
    const QString heading = grid->model()->headerData(column, Qt::Horizontal).toString();
    QVERIFY2(grid->columnWidth(column) >= grid->horizontalHeader()->sectionSizeHint(column),
             qPrintable(heading));
    for (int row = 0; row < grid->sourceModel()->rowCount(); ++row) {
      const QString text = grid->sourceModel()->index(row, column).data().toString();
      // Strictly less than, so each column leaves some room beyond the widest text in it.
      QVERIFY2(grid->fontMetrics().horizontalAdvance(text) < grid->columnWidth(column),
               qPrintable(text));
    }
    // Each column must end inside the viewport, so none is partly hidden.
    QVERIFY(grid->columnViewportPosition(column) + grid->columnWidth(column) <=
            grid->viewport()->width());
  }
}

// A name typed right after opening finds the person whatever the day of registration, none
// recorded too.
void BookQueryTest::searchRightAfterOpeningFindsEveryMatchingPerson() {
  TestDatabase test;
  fill(test.db());
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmBookQuery>();
  QVERIFY(QTest::qWaitForWindowActive(window));
  auto* name = child<QLineEdit>(window, QStringLiteral("txtName"));
  name->setFocus();
  // 王五 is registered tomorrow. He is found only because the days stay unticked after opening.
  typeText(name, QStringLiteral("王五"));
  QTest::keyClick(name, Qt::Key_Return);
  QCOMPARE(gridNames(window), QStringList{"王五"});
  // Cleared first, or the committed text would be appended to 王五.
  name->clear();
  typeText(name, QStringLiteral("赵六"));
  QTest::keyClick(name, Qt::Key_Return);
  // 赵六 has no registration day at all, yet an unticked date range still lets him through.
  QCOMPARE(gridNames(window), QStringList{"赵六"});
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblCount"))->text(), QStringLiteral("共1人"));
  QVERIFY(messages.log().isEmpty());
}

void BookQueryTest::datesCountOnlyWhileTickedAndAreKept() {
  TestDatabase test;
  fill(test.db());
  auto* window = WindowRegistry::show<FrmBookQuery>();
  QVERIFY(QTest::qWaitForWindowActive(window));
  auto* dated = child<QCheckBox>(window, QStringLiteral("chkDate"));
  auto* start = child<QDateEdit>(window, QStringLiteral("startDate"));
  auto* end = child<QDateEdit>(window, QStringLiteral("endDate"));
  dated->setFocus();
  // Space toggles a focused check box. Ticking it must also enable both date edits.
  QTest::keyClick(dated, Qt::Key_Space);
  QVERIFY(dated->isChecked());
  QVERIFY(start->isEnabled() && end->isEnabled());
  start->setDate(QDate::currentDate().addDays(-1));
  // Return on the check box starts a search. Yesterday to today keeps 张三, 李四 and 张, and drops 王五
  // (tomorrow) and 赵六 (no day).
  QTest::keyClick(dated, Qt::Key_Return);
  QCOMPARE(gridNames(window), (QStringList{"张三", "李四", "张"}));
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblCount"))->text(), QStringLiteral("共3人"));

  // The click lands at x 4, halfway down, which is on the box at the left edge of the check box.
  QTest::mouseClick(dated, Qt::LeftButton, {}, QPoint(4, dated->height() / 2));
  QVERIFY(!dated->isChecked());
  QVERIFY(!start->isEnabled() && !end->isEnabled());
  QTest::keyClick(dated, Qt::Key_Return);
  // With the days unticked, all five come back, 赵六 included.
  QCOMPARE(gridNames(window).size(), 5);
  // Ticked again, the days are those set before.
  QTest::keyClick(dated, Qt::Key_Space);
  QCOMPARE(start->date(), QDate::currentDate().addDays(-1));
  QCOMPARE(end->date(), QDate::currentDate());
  QTest::keyClick(dated, Qt::Key_Return);
  QCOMPARE(gridNames(window).size(), 3);
}

void BookQueryTest::searchesByTheCriteriaSet_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("issued");
  QTest::addColumn<bool>("fuzzy");
  QTest::addColumn<bool>("dated");
  // Both offsets are in days from today. For example, -1 and 1 span yesterday to tomorrow, which
  // covers every dated person but not 赵六.
  QTest::addColumn<int>("fromDays");  // relative to today
  QTest::addColumn<int>("toDays");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("name exact") << "张"
                              << ""
                              << "" << false << true << -1 << 1 << QStringList{"张"};
  QTest::newRow("name substring") << "张"
                                  << ""
                                  << "" << true << true << -1 << 1 << QStringList{"张三", "张"};
  QTest::newRow("title from the list")
      << ""
      << "工人"
      << "" << false << true << -1 << 1 << QStringList{"张", "王五"};
  QTest::newRow("title substring")
      << ""
      << "工"
      << "" << true << true << -1 << 1 << QStringList{"张三", "张", "王五"};
  // Only 张三 is issued, so 否 leaves the other three dated persons. 赵六 still falls out on the dates.
  QTest::newRow("not issued") << ""
                              << ""
                              << "否" << false << true << -1 << 1
                              << QStringList{"李四", "张", "王五"};
  // A typed text other than 是 or 否 sets no issue criterion, so all four dated persons come back.
  QTest::newRow("typed issue text")
      << ""
      << ""
      << "没有" << false << true << -1 << 1 << QStringList{"张三", "李四", "张", "王五"};
  QTest::newRow("days from yesterday to today")
      << ""
      << ""
      << "" << false << true << -1 << 0 << QStringList{"张三", "李四", "张"};
  QTest::newRow("name, days not ticked") << "赵"
                                         << ""
                                         << "" << true << false << -1 << 1 << QStringList{"赵六"};
  // Today to today would leave only 张, but the days are unticked, so 赵六 with no day is found too.
  QTest::newRow("title, days not ticked")
      << ""
      << "工人"
      << "" << false << false << 0 << 0 << QStringList{"张", "王五", "赵六"};
  // 张 fuzzy gives 张三 and 张. Both titles contain 工. 否 drops the issued 张三, and today fits 张.
  QTest::newRow("all five") << "张"
                            << "工"
                            << "否" << true << true << 0 << 0 << QStringList{"张"};
}

void BookQueryTest::searchesByTheCriteriaSet() {
  QFETCH(QString, name);
  QFETCH(QString, title);
  QFETCH(QString, issued);
  QFETCH(bool, fuzzy);
  QFETCH(bool, dated);
  QFETCH(int, fromDays);
  QFETCH(int, toDays);
  QFETCH(QStringList, expected);
  TestDatabase test;
  fill(test.db());
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmBookQuery>();
  child<QLineEdit>(window, QStringLiteral("txtName"))->setText(name);
  // setEditText puts the text in the combo box without choosing an item, as if it had been typed.
  child<QComboBox>(window, QStringLiteral("txtZc"))->setEditText(title);
  child<QComboBox>(window, QStringLiteral("txtDj"))->setEditText(issued);
  child<QCheckBox>(window, QStringLiteral("chkMoHu"))->setChecked(fuzzy);
  child<QCheckBox>(window, QStringLiteral("chkDate"))->setChecked(dated);
  // The days are set even when unticked, so the rows can show that unticked days are ignored.
  child<QDateEdit>(window, QStringLiteral("startDate"))
      ->setDate(QDate::currentDate().addDays(fromDays));
  child<QDateEdit>(window, QStringLiteral("endDate"))
      ->setDate(QDate::currentDate().addDays(toDays));
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(gridNames(window), expected);
  QVERIFY(messages.log().isEmpty());
}

void BookQueryTest::searchWithNoResultSaysSo() {
  TestDatabase test;
  fill(test.db());
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmBookQuery>();
  // Nobody has this name. The quote also makes sure a name with a quote searches without error.
  child<QLineEdit>(window, QStringLiteral("txtName"))->setText(QStringLiteral("O'Brien"));
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdFind")), Qt::LeftButton);
  QCOMPARE(gridNames(window), QStringList{});
  QCOMPARE(messages.texts(), QStringList{"没有找到符合条件的人员"});
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblCount"))->text(), QStringLiteral("共0人"));
}

// A large register's search that shows nothing at once says so when its last rows are read.
void BookQueryTest::largeSearchWithNoResultSaysSoWhenRead() {
  TestDatabase test;
  // 3,000 persons named 李1 to 李3000, against a probe of 2,000 keys. None of them contains 张.
  const int probeKeys = 2000;
  {
    Transaction transaction(test.db());
    QSqlQuery insert = Sql::prepare(
        test.db(), QStringLiteral("insert into t_person(人员姓名, 登记时间) values(?, ?)"));
    for (int i = 1; i <= probeKeys + 1000; ++i)
      Sql::run(insert, {QStringLiteral("李%1").arg(i), QDate::currentDate()});
    transaction.commit();
  }
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmBookQuery>();
  auto* model = child<KeysetTableModel>(window, QStringLiteral("Adodc1"));
  // Zero patience with 2,000 probe keys makes this register count as large, so the window reads
  // the rest of the rows after the first ones. The message may only come once complete() holds,
  // since an empty first part proves nothing.
  model->setPatience(std::chrono::milliseconds(0));
  model->setProbeKeys(probeKeys);
  child<QLineEdit>(window, QStringLiteral("txtName"))->setText(QStringLiteral("张"));
  child<QCheckBox>(window, QStringLiteral("chkMoHu"))->setChecked(true);
  window->cmdFind_Click();
  // The timeout allows time to read all 3,000 rows.
  QTRY_VERIFY_WITH_TIMEOUT(model->complete(), 30000);
  QCOMPARE(model->rowCount(), 0);
  QCOMPARE(messages.texts(), QStringList{"没有找到符合条件的人员"});
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblCount"))->text(), QStringLiteral("共0人"));
}

void BookQueryTest::enterAnywhereSearches() {
  TestDatabase test;
  fill(test.db());
  auto* window = WindowRegistry::show<FrmBookQuery>();
  // Key clicks need the window active, so the test waits for that first.
  QVERIFY(QTest::qWaitForWindowActive(window, Patience::kHangMilliseconds));
  auto* name = child<QLineEdit>(window, QStringLiteral("txtName"));
  name->setFocus();
  name->setText(QStringLiteral("张三"));
  QTest::keyClick(name, Qt::Key_Return);
  QCOMPARE(gridNames(window), QStringList{"张三"});
  auto* title = child<QComboBox>(window, QStringLiteral("txtZc"));
  title->setFocus();
  // The name is cleared so that only the title restricts the next search.
  name->clear();
  title->setEditText(QStringLiteral("工人"));
  // The keypad Enter, sent with KeypadModifier, also searches from the title combo box.
  QTest::keyClick(title, Qt::Key_Enter, Qt::KeypadModifier);
  // The days are unticked, so 赵六 is among the 工人 found even though he has no day.
  QCOMPARE(gridNames(window), (QStringList{"张", "王五", "赵六"}));
  // A typed title is a criterion, not a new item of the list.
  QCOMPARE(title->count(), 3);
}

void BookQueryTest::clearKeepsDatesCheckBoxAndGrid() {
  TestDatabase test;
  fill(test.db());
  auto* window = WindowRegistry::show<FrmBookQuery>();
  auto* name = child<QLineEdit>(window, QStringLiteral("txtName"));
  auto* title = child<QComboBox>(window, QStringLiteral("txtZc"));
  auto* issued = child<QComboBox>(window, QStringLiteral("txtDj"));
  auto* fuzzy = child<QCheckBox>(window, QStringLiteral("chkMoHu"));
  auto* start = child<QDateEdit>(window, QStringLiteral("startDate"));
  auto* end = child<QDateEdit>(window, QStringLiteral("endDate"));
  const QDate yesterday = QDate::currentDate().addDays(-1);
  const QDate tomorrow = QDate::currentDate().addDays(1);
  name->setText(QStringLiteral("张"));
  // Index 2 of the titles is 工人, and index 1 of the issue states is 否. With fuzzy 张 and yesterday
  // to tomorrow, only 张 matches.
  title->setCurrentIndex(2);
  issued->setCurrentIndex(1);
  fuzzy->setChecked(true);
  auto* dated = child<QCheckBox>(window, QStringLiteral("chkDate"));
  dated->setChecked(true);
  start->setDate(yesterday);
  end->setDate(tomorrow);
  window->cmdFind_Click();
  QCOMPARE(gridNames(window), QStringList{"张"});

  // Clear empties only the name, title and issue text. It keeps the check boxes, the days and the
  // rows already in the grid.
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdClear")), Qt::LeftButton);
  QCOMPARE(name->text(), QString());
  QCOMPARE(title->currentText(), QString());
  QCOMPARE(issued->currentText(), QString());
  QVERIFY(fuzzy->isChecked());
  QVERIFY(dated->isChecked());
  QCOMPARE(start->date(), yesterday);
  QCOMPARE(end->date(), tomorrow);
  QCOMPARE(gridNames(window), QStringList{"张"});
  QCOMPARE(itemsOf(title), (QStringList{"技术员", "工程师", "工人"}));

  // The next search goes by the days alone.
  window->cmdFind_Click();
  // Only yesterday to tomorrow applies now. That keeps everyone but 赵六, who has no day.
  QCOMPARE(gridNames(window), (QStringList{"张三", "李四", "张", "王五"}));
}

void BookQueryTest::closeUnloadsAndReopeningStartsAfresh() {
  TestDatabase test;
  fill(test.db());
  auto* window = WindowRegistry::show<FrmBookQuery>();
  child<QLineEdit>(window, QStringLiteral("txtName"))->setText(QStringLiteral("张"));
  child<QCheckBox>(window, QStringLiteral("chkDate"))->setChecked(true);
  child<QDateEdit>(window, QStringLiteral("startDate"))->setDate(QDate(2000, 1, 1));
  window->cmdFind_Click();
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdClose")), Qt::LeftButton);
  // After settling, WindowRegistry no longer knows the window, so the next show builds a new one
  // with default criteria and all five rows.
  settle();
  QVERIFY(!WindowRegistry::find<FrmBookQuery>());
  window = WindowRegistry::show<FrmBookQuery>();
  QCOMPARE(child<QLineEdit>(window, QStringLiteral("txtName"))->text(), QString());
  QCOMPARE(child<QDateEdit>(window, QStringLiteral("startDate"))->date(), QDate::currentDate());
  QVERIFY(!child<QCheckBox>(window, QStringLiteral("chkDate"))->isChecked());
  QCOMPARE(gridNames(window).size(), 5);
}

void BookQueryTest::searchOfALargeRegisterShowsItsFirstRowsThenTheRest() {
  TestDatabase test;
  // A large register made small: the window's grid takes 2,000 keys for a large table.
  const int probeKeys = 2000;
  // Odd numbers get 张 and even numbers get 李, so a fuzzy 张 matches (5000 + 1) / 2 = 2,500 persons.
  const int persons = probeKeys + 3000;
  {
    Transaction transaction(test.db());
    QSqlQuery insert = Sql::prepare(
        test.db(), QStringLiteral("insert into t_person(人员姓名, 登记时间) values(?, ?)"));
    for (int i = 1; i <= persons; ++i) {
      const QString name =
          QString(i % 2 ? QStringLiteral("张") : QStringLiteral("李")) + QString::number(i);
      Sql::run(insert, {name, QDate::currentDate()});
    }
    transaction.commit();
  }
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmBookQuery>();
  auto* grid = child<GridView>(window, QStringLiteral("DataGrid1"));
  auto* model = child<KeysetTableModel>(window, QStringLiteral("Adodc1"));
  model->setPatience(std::chrono::milliseconds(0));  // as if the register were far larger
  model->setProbeKeys(probeKeys);
  child<QLineEdit>(window, QStringLiteral("txtName"))->setText(QStringLiteral("张"));
  child<QCheckBox>(window, QStringLiteral("chkMoHu"))->setChecked(true);
  window->cmdFind_Click();
  // The persons among the first keys at once, the grid busy with the rest.
  QVERIFY(model->rowCount() >= probeKeys / 2);
  QVERIFY(model->rowCount() < (persons + 1) / 2);
  QCOMPARE(grid->currentRow(), 0);
  QCOMPARE(grid->viewport()->cursor().shape(), Qt::BusyCursor);
  // Row 900 lies within the rows already shown. It must still be the current row once loading
  // ends.
  grid->setCurrentRow(900);

  QTRY_VERIFY_WITH_TIMEOUT(model->complete(), Patience::kHangMilliseconds);
  QCOMPARE(model->rowCount(), (persons + 1) / 2);
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblCount"))->text(),
           QStringLiteral("共%1人").arg((persons + 1) / 2));
  // Once loading is complete the busy cursor is removed, not merely replaced.
  QVERIFY(!grid->viewport()->testAttribute(Qt::WA_SetCursor));
  QCOMPARE(grid->currentRow(), 900);
  QCOMPARE(model->data(model->index(model->rowCount() - 1, 1)).toString(),
           QStringLiteral("张%1").arg(persons % 2 ? persons : persons - 1));
  QVERIFY(messages.log().isEmpty());
}

QTEST_MAIN(BookQueryTest)
#include "tst_bookquery.moc"
