/*
 * Checks the two list editors, FrmSetType over t_type and FrmSetbas over t_level, with the same
 * data-driven tests, each data row naming the window. Kind maps a window name to its table,
 * columns and refusal texts. Desk owns a fresh TestDatabase and a message recorder, seeds rows by
 * SQL and reads back the grid, the boxes and the button states by object name. Tests press cmdAdd,
 * cmdModify, cmdSave, cmdCancel and cmdDel by click or by calling the handlers, then compare the
 * editor's phase and EditMode, the messages shown and the stored rows. The windows are registered
 * and the administrator role is set once for the run, and cleanup closes every window after each
 * test.
 */
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "data/AccountRoles.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "lookups/FrmSetType.h"
#include "lookups/FrmSetbas.h"
#include "lookups/LookupModel.h"
#include "lookups/LookupsWindows.h"
#include "shell/Frmmain.h"
#include "shell/Messages.h"
#include "shell/WindowRegistry.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

using Phase = LookupEditState::Phase;

namespace {

// What the tests need to know of each lookup window.
struct Kind {
  // Window class name, as WindowRegistry::show and the data rows use it.
  QString window;
  QString table;
  QString nameColumn;
  QString descriptionColumn;  // empty for the title window
  // The prompt texts expected when Delete or Save finds no real row.
  QString nothingToDelete;
  QString nothingToModify;
};

// Only two windows exist, so any name other than FrmSetType maps to the title list in t_level.
Kind kindOf(const QString& window) {
  if (window == QLatin1String("FrmSetType"))
    return {window, "t_type", "类型名称", "类型简介", "请选择要删除的类别!", "请选择要修改的类别!"};
  return {window, "t_level", "职称名称", {}, "请选择要删除的职称!", "请选择要修改的职称!"};
}

void addWindowColumn() {
  // First column of every data table, so each row picks its window.
  QTest::addColumn<QString>("window");
}

// Data functions add one row for each entry, running each test once per window.
const QStringList kWindows{QStringLiteral("FrmSetType"), QStringLiteral("FrmSetbas")};

// Answers message boxes with the given function for its lifetime.
class Responding {
 public:
  // Installs the responder for the lifetime of this object. The destructor clears it even when a
  // check returns early from inside the scope.
  explicit Responding(Messages::Responder responder) {
    Messages::setResponder(std::move(responder));
  }
  ~Responding() { Messages::setResponder({}); }
};

// One lookup window on a fresh database, driven by its controls' names.
class Desk {
 public:
  // db is declared before kind, so a fresh database exists before any window is opened.
  explicit Desk(const QString& window) : kind(kindOf(window)) {}

  LookupEditor* open() {
    // The cast yields null if the shown window is not a LookupEditor, which the tests catch with
    // QVERIFY(desk.open()).
    editor = qobject_cast<LookupEditor*>(WindowRegistry::show(kind.window));
    return editor;
  }

  // Adds a row directly; returns its 编号.
  qint64 seed(const QString& name, const QString& description = QStringLiteral("简介")) const {
    // Table and column names come from Kind's fixed texts, while the values are bound. For the
    // title list the description argument is ignored.
    if (kind.descriptionColumn.isEmpty())
      Sql::exec(db.db(), "INSERT INTO " + kind.table + " (" + kind.nameColumn + ") VALUES (?)",
                {name});
    else
      Sql::exec(db.db(),
                "INSERT INTO " + kind.table + " (" + kind.nameColumn + ", " +
                    kind.descriptionColumn + ") VALUES (?, ?)",
                {name, description});
    // The key is taken as the table's highest 编号, which is the new row's key as long as keys grow.
    return Sql::scalar(db.db(), "SELECT max(编号) FROM " + kind.table).toLongLong();
  }

  // Every row of the table in key order, as "编号|name|description" texts.
  QStringList stored() const {
    // Rows come out as "1|甲|一" for the type list and "1|甲" for the title list.
    QString columns = "编号, " + kind.nameColumn;
    if (!kind.descriptionColumn.isEmpty()) columns += ", " + kind.descriptionColumn;
    QSqlQuery query =
        Sql::exec(db.db(), "SELECT " + columns + " FROM " + kind.table + " ORDER BY 编号");
    QStringList rows;
    while (query.next()) {
      QStringList row{query.value(0).toString(), query.value(1).toString()};
      if (!kind.descriptionColumn.isEmpty()) row << query.value(2).toString();
      rows << row.join('|');
    }
    return rows;
  }

  QString row(qint64 key, const QString& name, const QString& description) const {
    QStringList row{QString::number(key), name};
    // Dropping the description for the title list lets one set of data serve both windows.
    if (!kind.descriptionColumn.isEmpty()) row << description;
    return row.join('|');
  }

  QTableView* grid() const { return child<QTableView>(editor, "DataGrid1"); }
  LookupModel* model() const { return qobject_cast<LookupModel*>(grid()->model()); }
  QLineEdit* nameBox() const { return child<QLineEdit>(editor, "txtTypeName"); }
  QPlainTextEdit* descriptionBox() const {
    // findChild rather than child, because the title window has no description box. A null result
    // skips the description checks.
    return editor->findChild<QPlainTextEdit*>("txtDisplay");
  }

  void type(const QString& name, const QString& description) const {
    nameBox()->setText(name);
    // Texts are set directly, without key events. For the title window the description is dropped.
    if (descriptionBox()) descriptionBox()->setPlainText(description);
  }
  // The boxes' texts as a stored row would show them.
  QString boxes(qint64 key) const {
    // Formats the boxes' current texts the way stored() formats a table row.
    return row(key, nameBox()->text(), descriptionBox() ? descriptionBox()->toPlainText() : "");
  }

  void select(int row, int column = 0) const {
    // Moves the current cell without a click. Row and column both matter to the tests that use
    // them.
    grid()->setCurrentIndex(model()->index(row, column));
  }
  int currentRow() const { return grid()->currentIndex().row(); }
  // Empty for the marker row that Add appends, which has no key yet.
  QString currentKey() const { return model()->keyText(currentRow()); }
  int gridRows() const { return model()->rowCount(); }

  // The enabled buttons by name, in a fixed order.
  QStringList enabledButtons() const {
    QStringList enabled;
    for (const char* name : {"cmdAdd", "cmdModify", "cmdDel", "cmdClose", "cmdSave", "cmdCancel"})
      if (child<QPushButton>(editor, name)->isEnabled()) enabled << name;
    return enabled;
  }

  TestDatabase db;
  Kind kind;
  LookupEditor* editor = nullptr;
  ScriptedMessages messages;
};

// Load leaves these four enabled, and Save waits for a change.
const QStringList kBrowsing{"cmdAdd", "cmdModify", "cmdDel", "cmdClose"};
const QStringList kEditing{"cmdSave", "cmdCancel"};
const QStringList kAll{"cmdAdd", "cmdModify", "cmdDel", "cmdClose", "cmdSave", "cmdCancel"};

Messages::Shown prompt(const QString& text) {
  // The plain information box: title 提示, Ok only, no icon.
  return {text, QStringLiteral("提示"), Messages::Buttons::Ok, Messages::Icon::None};
}

bool sameBox(const Messages::Shown& a, const Messages::Shown& b) {
  // Two boxes count as the same only when all four fields match.
  return a.text == b.text && a.title == b.title && a.buttons == b.buttons && a.icon == b.icon;
}

}  // namespace

class LookupsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void windowsShowTheirTexts_data();
  void windowsShowTheirTexts();
  void defaultSizeShowsEightRows_data();
  void defaultSizeShowsEightRows();
  void menuItemsOpenTheWindows_data();
  void menuItemsOpenTheWindows();
  void buttonStatesFollowTheEditingState_data();
  void buttonStatesFollowTheEditingState();
  void addThenSaveWritesANewRowAfterTheMessage_data();
  void addThenSaveWritesANewRowAfterTheMessage();
  void modifyThenAddSavesTheBoxesAsANewRow_data();
  void modifyThenAddSavesTheBoxesAsANewRow();
  void modifyLoadsTheRowWhateverColumnIsCurrent_data();
  void modifyLoadsTheRowWhateverColumnIsCurrent();
  void saveTwiceAddsAgain_data();
  void saveTwiceAddsAgain();
  void saveTwiceUpdatesTheLoadedRowAgain_data();
  void saveTwiceUpdatesTheLoadedRowAgain();
  void saveWithoutALoadedRowWritesNothing_data();
  void saveWithoutALoadedRowWritesNothing();
  void cancelAfterAddWritesNothingAndKeepsTheMarker_data();
  void cancelAfterAddWritesNothingAndKeepsTheMarker();
  void deleteAsksAndRefreshesWhateverTheAnswer_data();
  void deleteAsksAndRefreshesWhateverTheAnswer();
  void deleteWithoutARowRefuses_data();
  void deleteWithoutARowRefuses();
  void deleteOfARowGoneElsewhereSucceeds_data();
  void deleteOfARowGoneElsewhereSucceeds();
  void typesInUseAreChangedWithoutTouchingIssues_data();
  void typesInUseAreChangedWithoutTouchingIssues();
  void titlesCarriedByPersonsAreChangedWithoutTouchingThem_data();
  void titlesCarriedByPersonsAreChangedWithoutTouchingThem();
  void aNameAnotherRowHasIsRefused_data();
  void aNameAnotherRowHasIsRefused();
};

void LookupsTest::initTestCase() {
  // Runs once before any test, so WindowRegistry can show the windows by class name.
  registerLookupsWindows();
  // The lists are the administrators' to keep.
  Session::setRole(AccountRoles::kAdministrator);
}

void LookupsTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
}

void LookupsTest::windowsShowTheirTexts_data() {
  // The title window shows one label and two columns; the type window shows two labels and a
  // description column.
  QTest::addColumn<QString>("window");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QStringList>("labels");
  QTest::addColumn<QStringList>("buttons");
  QTest::addColumn<QStringList>("columns");
  QTest::newRow("FrmSetType") << "FrmSetType"
                              << "设置类别" << QStringList{"类别名称:", "类别描述:"}
                              << QStringList{"添加新类别", "修改旧类别", "删除旧类别",
                                             "关闭",       "保存",       "取消"}
                              << QStringList{"编号", "类型名称", "类型简介"};
  QTest::newRow("FrmSetbas") << "FrmSetbas"
                             << "职位管理" << QStringList{"职称名称:"}
                             << QStringList{"添加", "修改", "删除", "关闭", "保存", "取消"}
                             << QStringList{"编号", "职称名称"};
}

void LookupsTest::windowsShowTheirTexts() {
  QFETCH(QString, window);
  QFETCH(QString, caption);
  QFETCH(QStringList, labels);
  QFETCH(QStringList, buttons);
  QFETCH(QStringList, columns);
  Desk desk(window);
  // One row is seeded so the grid has a cell 0,1 to check and a row 0 to be current.
  desk.seed("甲");
  QVERIFY(desk.open());
  QCOMPARE(desk.editor->objectName(), window);
  QCOMPARE(desk.editor->windowTitle(), caption);
  QCOMPARE(child<QGroupBox>(desk.editor, "Frame1")->title(), QStringLiteral("类别信息"));
  QVERIFY(child<QFrame>(desk.editor, "Frame2"));
  QStringList shownLabels{child<QLabel>(desk.editor, "Label2")->text()};
  if (auto* label3 = desk.editor->findChild<QLabel*>("Label3")) shownLabels << label3->text();
  QCOMPARE(shownLabels, labels);
  // A description box exists exactly when two labels are shown.
  QCOMPARE(desk.descriptionBox() != nullptr, labels.size() == 2);
  QStringList shownButtons;
  for (const char* name : {"cmdAdd", "cmdModify", "cmdDel", "cmdClose", "cmdSave", "cmdCancel"})
    shownButtons << child<QPushButton>(desk.editor, name)->text();
  QCOMPARE(shownButtons, buttons);
  QStringList headers;
  for (int column = 0; column < desk.model()->columnCount(); ++column)
    headers << desk.model()->headerData(column, Qt::Horizontal).toString();
  QCOMPARE(headers, columns);
  QCOMPARE(desk.model()->objectName(), QStringLiteral("Adodc1"));
  // Cells cannot be edited in the grid; changes go only through the boxes and 保存.
  QVERIFY(!(desk.model()->flags(desk.model()->index(0, 1)) & Qt::ItemIsEditable));
  // Opening leaves EditMode 0 with the first row current.
  QCOMPARE(desk.editor->EditMode(), 0);
  QCOMPARE(desk.currentRow(), 0);
}

void LookupsTest::defaultSizeShowsEightRows_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<int>("rows");
  // 0 rows must still leave room for 8, while 11 and 14 rows must all fit without scrolling.
  for (const int rows : {0, 11, 14}) {
    QTest::addRow("FrmSetType, %d rows", rows) << "FrmSetType" << rows;
    QTest::addRow("FrmSetbas, %d rows", rows) << "FrmSetbas" << rows;
  }
}

void LookupsTest::defaultSizeShowsEightRows() {
  QFETCH(QString, window);
  QFETCH(int, rows);
  Desk desk(window);
  for (int i = 0; i < rows; ++i) desk.seed(QStringLiteral("类别%1").arg(i));
  QVERIFY(desk.open());
  // The window is waited for until it is exposed, so the grid has its final geometry before it is
  // measured.
  QVERIFY(QTest::qWaitForWindowExposed(desk.editor, Patience::kHangMilliseconds));
  auto* grid = child<QTableView>(desk.editor, "DataGrid1");
  // Example: for 14 rows the viewport must be at least 14 default row heights tall; for 0 rows it
  // must be at least 8.
  const int shown = qMax(8, rows);
  QVERIFY2(grid->viewport()->height() >= shown * grid->verticalHeader()->defaultSectionSize(),
           qPrintable(QString::number(grid->viewport()->height())));
  if (rows > 0) {
    // The last row is whole in view, without scrolling.
    const int last = rows - 1;
    // Example: for 14 rows, row 13's top plus its height must fit inside the viewport.
    QVERIFY(grid->rowViewportPosition(last) + grid->rowHeight(last) <= grid->viewport()->height());
  }
}

void LookupsTest::menuItemsOpenTheWindows_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("window");
  QTest::newRow("基本设置") << "mnuSetBasic"
                            << "FrmSetbas";
  QTest::newRow("类别设置") << "mnuSetBook"
                            << "FrmSetType";
}

void LookupsTest::menuItemsOpenTheWindows() {
  QFETCH(QString, item);
  QFETCH(QString, window);
  // A local database, so the windows the menu opens have tables to read.
  TestDatabase db;
  Frmmain main;
  main.findChild<QAction*>(item)->trigger();
  QWidget* shown = WindowRegistry::find(window);
  QVERIFY(shown);
  QCOMPARE(QString::fromLatin1(shown->metaObject()->className()), window);
  // A second trigger must bring back the window already open, not create another.
  main.findChild<QAction*>(item)->trigger();
  QCOMPARE(WindowRegistry::find(window), shown);
}

void LookupsTest::buttonStatesFollowTheEditingState_data() {
  addWindowColumn();
  for (const QString& window : kWindows) QTest::newRow(qPrintable(window)) << window;
}

void LookupsTest::buttonStatesFollowTheEditingState() {
  QFETCH(QString, window);
  Desk desk(window);
  desk.seed("甲");
  desk.open();
  // Each step acts on the state the previous one left, then states the phase, EditMode and enabled
  // buttons expected after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    Phase phase;
    int editMode;
    QStringList enabled;
  };
  LookupEditor* editor = desk.editor;
  // 保存 waits for a change: it is enabled only once the boxes differ from what Add emptied,
  // Modify loaded or the last save stored.
  const QStringList cancelOnly{"cmdCancel"};
  const QStringList settled{"cmdAdd", "cmdModify", "cmdDel", "cmdClose", "cmdCancel"};
  // EditMode is 1 after Add and 2 after Modify, and Cancel or Save keep it. Only the initial load
  // has 0, while the phase moves to Settled.
  const QList<Step> steps{
      {"load", [] {}, Phase::Browsing, 0, kBrowsing},
      {"add", [&] { editor->cmdAdd_Click(); }, Phase::Adding, 1, cancelOnly},
      {"type", [&] { desk.type("丙", "三"); }, Phase::Adding, 1, kEditing},
      {"cancel", [&] { editor->cmdCancel_Click(); }, Phase::Settled, 1, settled},
      {"modify",
       [&] {
         desk.select(0);
         editor->cmdModify_Click();
       },
       Phase::Modifying, 2, cancelOnly},
      {"save unchanged", [&] { editor->cmdSave_Click(); }, Phase::Modifying, 2, cancelOnly},
      {"save",
       [&] {
         desk.type("甲改", "一改");
         editor->cmdSave_Click();
       },
       Phase::Settled, 2, settled},
      {"delete answered Cancel",
       [&] {
         desk.messages.answerNext(Messages::Answer::Cancel);
         editor->cmdDel_Click();
       },
       Phase::Settled, 2, settled},
      {"add again", [&] { editor->cmdAdd_Click(); }, Phase::Adding, 1, cancelOnly},
      {"save the addition",
       [&] {
         desk.type("丁", "四");
         editor->cmdSave_Click();
       },
       Phase::Settled, 1, settled},
      {"modify with the marker row current",
       [&] {
         editor->cmdAdd_Click();
         editor->cmdCancel_Click();
         editor->cmdModify_Click();
       },
       Phase::Modifying, 2, cancelOnly},
  };
  for (const Step& step : steps) {
    step.act();
    QVERIFY2(editor->phase() == step.phase, step.what);
    QVERIFY2(editor->EditMode() == step.editMode, step.what);
    QVERIFY2(desk.enabledButtons() == step.enabled,
             qPrintable(QString::fromUtf8(step.what) + ": " + desk.enabledButtons().join(' ')));
    // The boxes stay usable in every state.
    QVERIFY(desk.nameBox()->isEnabled() && !desk.nameBox()->isReadOnly());
    if (desk.descriptionBox())
      QVERIFY(desk.descriptionBox()->isEnabled() && !desk.descriptionBox()->isReadOnly());
  }
}

void LookupsTest::addThenSaveWritesANewRowAfterTheMessage_data() {
  addWindowColumn();
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("description");
  for (const QString& window : kWindows) {
    // A two-line description, quotes with SQL comment marks, and a single blank name with an empty
    // description are all expected back exactly as typed.
    QTest::addRow("%s plain", qPrintable(window)) << window << "再就业优惠证"
                                                  << "第一行\n第二行";
    QTest::addRow("%s quote", qPrintable(window)) << window << "O'Brien's; --"
                                                  << "it's";
    QTest::addRow("%s blank", qPrintable(window)) << window << " "
                                                  << "";
  }
}

void LookupsTest::addThenSaveWritesANewRowAfterTheMessage() {
  QFETCH(QString, window);
  QFETCH(QString, name);
  QFETCH(QString, description);
  Desk desk(window);
  desk.seed("甲");
  const qint64 last = desk.seed("乙");
  desk.open();
  const QStringList before = desk.stored();
  desk.editor->cmdAdd_Click();
  // Add appends an empty marker row and makes it current: 2 stored rows become 3 grid rows, row 2,
  // with no key.
  QCOMPARE(desk.gridRows(), 3);
  QCOMPARE(desk.currentRow(), 2);
  QCOMPARE(desk.currentKey(), QString());
  desk.type(name, description);

  int rowsWhenTold = -1;
  QList<Messages::Shown> shown;
  {
    Responding responding([&](const Messages::Shown& box) {
      shown << box;
      // The row count is sampled while the box is showing, to check the order of message and
      // refresh.
      rowsWhenTold = desk.gridRows();
      return Messages::Answer::Ok;
    });
    desk.editor->cmdSave_Click();
  }
  QCOMPARE(shown.size(), 1);
  QVERIFY(sameBox(shown.first(), prompt("保存完毕!")));
  QCOMPARE(rowsWhenTold, 3);  // still the marker row: the grid is refreshed after the message

  const QStringList after = desk.stored();
  QCOMPARE(after.size(), 3);
  QCOMPARE(after.mid(0, 2), before);
  // The new key is read back from the table, because it is assigned on insert.
  const qint64 added = after.last().section('|', 0, 0).toLongLong();
  // The new key must exceed the last seeded key.
  QVERIFY(added > last);
  QCOMPARE(after.last(), desk.row(added, name, description));
  QCOMPARE(desk.gridRows(), 3);
  // After the refresh the third row is the stored one and the marker row is gone.
  QVERIFY(!desk.model()->hasMarkerRow());
  QCOMPARE(desk.model()->keyText(2), QString::number(added));
  // The refresh makes the first row current and leaves the editor Settled.
  QCOMPARE(desk.currentRow(), 0);
  QCOMPARE(desk.editor->phase(), Phase::Settled);
  QCOMPARE(desk.nameBox()->text(), name);  // the boxes keep their texts
}

void LookupsTest::modifyThenAddSavesTheBoxesAsANewRow_data() {
  buttonStatesFollowTheEditingState_data();
}

// Add starts from empty boxes with the cursor in the name, so a new name is never glued onto the
// texts an earlier Modify loaded or an earlier save left.
void LookupsTest::modifyThenAddSavesTheBoxesAsANewRow() {
  QFETCH(QString, window);
  Desk desk(window);
  desk.seed("甲", "一");
  const qint64 second = desk.seed("乙", "二");
  desk.open();
  // Only an active window has keyboard focus, which the focus check below depends on.
  desk.editor->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(desk.editor));
  desk.select(1);
  QTest::mouseClick(child<QPushButton>(desk.editor, "cmdModify"), Qt::LeftButton);
  QCOMPARE(desk.nameBox()->text(), QStringLiteral("乙"));
  if (desk.descriptionBox()) QCOMPARE(desk.descriptionBox()->toPlainText(), QStringLiteral("二"));
  QTest::mouseClick(child<QPushButton>(desk.editor, "cmdCancel"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(desk.editor, "cmdAdd"), Qt::LeftButton);
  QCOMPARE(desk.nameBox()->text(), QString());
  if (desk.descriptionBox()) QCOMPARE(desk.descriptionBox()->toPlainText(), QString());
  // Waits up to 30 seconds for Add to put focus in the name box. Typing into whatever has focus
  // then proves the name box receives the keys.
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(desk.nameBox()),
                            30000);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("C-3"));
  QTest::mouseClick(child<QPushButton>(desk.editor, "cmdSave"), Qt::LeftButton);
  // The next name after a save starts empty too.
  QTest::mouseClick(child<QPushButton>(desk.editor, "cmdAdd"), Qt::LeftButton);
  QCOMPARE(desk.nameBox()->text(), QString());
  QTest::keyClicks(desk.nameBox(), QStringLiteral("D-4"));
  QTest::mouseClick(child<QPushButton>(desk.editor, "cmdSave"), Qt::LeftButton);
  const QStringList rows = desk.stored();
  QCOMPARE(rows.size(), 4);
  QCOMPARE(rows.at(1), desk.row(second, "乙", "二"));
  // New keys are unknown, so keys are cut off before comparing. For the type list "0|C-3|" becomes
  // "C-3|"; for the title list "0|C-3" becomes "C-3".
  QCOMPARE(rows.at(2).section('|', 1), desk.row(0, "C-3", "").section('|', 1));
  QCOMPARE(rows.at(3).section('|', 1), desk.row(0, "D-4", "").section('|', 1));
}

void LookupsTest::modifyLoadsTheRowWhateverColumnIsCurrent_data() {
  addWindowColumn();
  QTest::addColumn<int>("column");
  for (const QString& window : kWindows) {
    // Modify must load the row whether the key cell or the name cell is current.
    QTest::addRow("%s key column", qPrintable(window)) << window << 0;
    QTest::addRow("%s name column", qPrintable(window)) << window << 1;
  }
}

void LookupsTest::modifyLoadsTheRowWhateverColumnIsCurrent() {
  QFETCH(QString, window);
  QFETCH(int, column);
  Desk desk(window);
  desk.seed("甲", "一");
  // A row written elsewhere without texts shows as empty boxes.
  Sql::exec(desk.db.db(),
            "INSERT INTO " + desk.kind.table + " (" + desk.kind.nameColumn + ") VALUES (NULL)");
  desk.open();
  desk.select(0, column);
  desk.editor->cmdModify_Click();
  QCOMPARE(desk.nameBox()->text(), QStringLiteral("甲"));
  desk.editor->cmdCancel_Click();
  desk.select(1, column);
  desk.editor->cmdModify_Click();
  // NULL texts load as empty boxes, with no message.
  QCOMPARE(desk.nameBox()->text(), QString());
  if (desk.descriptionBox()) QCOMPARE(desk.descriptionBox()->toPlainText(), QString());
  QVERIFY(desk.messages.log().isEmpty());
}

void LookupsTest::saveTwiceAddsAgain_data() {
  buttonStatesFollowTheEditingState_data();
}

// 保存 waits for a change: pressing it again adds no second row, and a row deleted after its
// save is not brought back.
void LookupsTest::saveTwiceAddsAgain() {
  QFETCH(QString, window);
  Desk desk(window);
  desk.open();
  auto* save = child<QPushButton>(desk.editor, "cmdSave");
  desk.editor->cmdAdd_Click();
  // Add empties the boxes, so with nothing typed they equal that state and 保存 stays off.
  QVERIFY(!save->isEnabled());  // nothing typed yet
  QTest::keyClicks(desk.nameBox(), QStringLiteral("A-1"));
  QVERIFY(save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  // The save makes the typed text the new baseline, so 保存 turns off again.
  QVERIFY(!save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  // A direct call bypasses the disabled button, yet it still adds nothing, so the save handler
  // does not rely on the button alone.
  desk.editor->cmdSave_Click();
  QCOMPARE(desk.stored().size(), 1);
  QCOMPARE(desk.messages.texts(), (QStringList{"保存完毕!"}));
  desk.select(0);
  desk.messages.answerNext(Messages::Answer::Ok);
  desk.editor->cmdDel_Click();
  QVERIFY(desk.stored().isEmpty());
  // With the saved row deleted, another save must not insert it again, and EditMode stays 1.
  desk.editor->cmdSave_Click();
  QVERIFY(desk.stored().isEmpty());
  QCOMPARE(desk.editor->EditMode(), 1);
}

void LookupsTest::saveTwiceUpdatesTheLoadedRowAgain_data() {
  buttonStatesFollowTheEditingState_data();
}

void LookupsTest::saveTwiceUpdatesTheLoadedRowAgain() {
  QFETCH(QString, window);
  Desk desk(window);
  const qint64 a = desk.seed("甲", "一");
  const qint64 b = desk.seed("乙", "二");
  desk.open();
  desk.select(0);
  desk.editor->cmdModify_Click();
  // The row loaded here is the one every later save updates.
  desk.type("甲改", "一改");
  // Moving to another row before saving does not redirect the save.
  desk.select(1);
  desk.editor->cmdSave_Click();
  QCOMPARE(desk.stored(), (QStringList{desk.row(a, "甲改", "一改"), desk.row(b, "乙", "二")}));
  desk.select(1);
  // Editing after the first save and saving again updates the same loaded row a, not the current
  // row b.
  desk.type("甲再改", "一再改");
  desk.editor->cmdSave_Click();
  QCOMPARE(desk.stored(), (QStringList{desk.row(a, "甲再改", "一再改"), desk.row(b, "乙", "二")}));
  QCOMPARE(desk.messages.texts(), (QStringList{"保存完毕!", "保存完毕!"}));
  QCOMPARE(desk.editor->EditMode(), 2);
  // Each save refreshes the grid, which puts row 0 back as current.
  QCOMPARE(desk.currentRow(), 0);
}

void LookupsTest::saveWithoutALoadedRowWritesNothing_data() {
  addWindowColumn();
  QTest::addColumn<QString>("situation");
  // Three ways of having no real row loaded: nothing to load, the marker row current, or the
  // loaded row deleted by another connection.
  for (const QString& window : kWindows)
    for (const char* situation : {"empty table", "marker row current", "row deleted elsewhere"})
      QTest::addRow("%s %s", qPrintable(window), situation) << window << situation;
}

void LookupsTest::saveWithoutALoadedRowWritesNothing() {
  QFETCH(QString, window);
  QFETCH(QString, situation);
  Desk desk(window);
  if (situation != QLatin1String("empty table")) desk.seed("甲", "一");
  desk.open();
  if (situation == QLatin1String("marker row current")) {
    desk.editor->cmdAdd_Click();
    desk.editor->cmdCancel_Click();
  }
  desk.editor->cmdModify_Click();
  if (situation == QLatin1String("row deleted elsewhere")) {
    QCOMPARE(desk.nameBox()->text(), QStringLiteral("甲"));
    // The row is already loaded when another connection deletes it, so the save finds nothing to
    // update.
    QSqlDatabase other = desk.db.openSecond("other desk");
    Sql::exec(other, "DELETE FROM " + desk.kind.table);
  }
  desk.type("新", "新");
  const QStringList before = desk.stored();
  desk.editor->cmdSave_Click();
  QCOMPARE(desk.stored(), before);
  // In each case the only box shown is nothingToModify, and the editor stays in Modifying for
  // another try.
  QCOMPARE(desk.messages.log().size(), 1);
  QVERIFY(sameBox(desk.messages.last(), prompt(desk.kind.nothingToModify)));
  QCOMPARE(desk.editor->phase(), Phase::Modifying);
}

void LookupsTest::cancelAfterAddWritesNothingAndKeepsTheMarker_data() {
  buttonStatesFollowTheEditingState_data();
}

void LookupsTest::cancelAfterAddWritesNothingAndKeepsTheMarker() {
  QFETCH(QString, window);
  Desk desk(window);
  desk.seed("甲", "一");
  desk.open();
  const QStringList before = desk.stored();
  desk.editor->cmdAdd_Click();
  desk.type("新", "新");
  desk.editor->cmdCancel_Click();
  QCOMPARE(desk.stored(), before);
  // Cancel leaves the marker row in the grid and current as row 1, without writing or asking
  // anything.
  QCOMPARE(desk.gridRows(), 2);
  QVERIFY(desk.model()->hasMarkerRow());
  QCOMPARE(desk.currentRow(), 1);
  QVERIFY(desk.messages.log().isEmpty());
  // The next refresh drops it.
  desk.messages.answerNext(Messages::Answer::Cancel);
  // Delete refreshes the grid even when its question is answered Cancel, and that refresh is what
  // drops the marker row.
  desk.select(0);
  desk.editor->cmdDel_Click();
  QCOMPARE(desk.gridRows(), 1);
  QVERIFY(!desk.model()->hasMarkerRow());
  QCOMPARE(desk.stored(), before);
}

void LookupsTest::deleteAsksAndRefreshesWhateverTheAnswer_data() {
  addWindowColumn();
  QTest::addColumn<bool>("ok");
  for (const QString& window : kWindows) {
    QTest::addRow("%s OK", qPrintable(window)) << window << true;
    QTest::addRow("%s Cancel", qPrintable(window)) << window << false;
  }
}

void LookupsTest::deleteAsksAndRefreshesWhateverTheAnswer() {
  QFETCH(QString, window);
  QFETCH(bool, ok);
  Desk desk(window);
  const qint64 a = desk.seed("甲", "一");
  const qint64 b = desk.seed("乙", "二");
  const qint64 c = desk.seed("丙", "三");
  desk.open();
  // Cell 1,1 is a name cell, yet the question names row 1's key b, not its text.
  desk.select(1, 1);
  desk.messages.answerNext(ok ? Messages::Answer::Ok : Messages::Answer::Cancel);
  desk.editor->cmdDel_Click();
  // Example: with b = 2 the text is "是否真的要删除类别代码为2的类别信息?", the same wording in both windows.
  const Messages::Shown question{"是否真的要删除类别代码为" + QString::number(b) + "的类别信息?",
                                 QStringLiteral("提示"), Messages::Buttons::OkCancel,
                                 Messages::Icon::None};
  QVERIFY(sameBox(desk.messages.log().value(0), question));
  if (ok) {
    // Ok adds the 删除完毕! prompt after the question, while Cancel shows nothing more.
    QCOMPARE(desk.messages.log().size(), 2);
    QVERIFY(sameBox(desk.messages.last(), prompt("删除完毕!")));
    QCOMPARE(desk.stored(), (QStringList{desk.row(a, "甲", "一"), desk.row(c, "丙", "三")}));
    QCOMPARE(desk.gridRows(), 2);
  } else {
    QCOMPARE(desk.messages.log().size(), 1);
    QCOMPARE(desk.stored().size(), 3);
    QCOMPARE(desk.gridRows(), 3);
  }
  // Whatever the answer, the refresh makes row 0 current and returns the editor to Browsing.
  QCOMPARE(desk.currentRow(), 0);
  QCOMPARE(desk.currentKey(), QString::number(a));
  QCOMPARE(desk.editor->phase(), Phase::Browsing);
}

void LookupsTest::deleteWithoutARowRefuses_data() {
  addWindowColumn();
  QTest::addColumn<bool>("withMarker");
  for (const QString& window : kWindows) {
    QTest::addRow("%s marker row", qPrintable(window)) << window << true;
    QTest::addRow("%s empty table", qPrintable(window)) << window << false;
  }
}

void LookupsTest::deleteWithoutARowRefuses() {
  QFETCH(QString, window);
  QFETCH(bool, withMarker);
  Desk desk(window);
  // With the marker row current there is still one real row in the table; the other case has an
  // empty table.
  if (withMarker) desk.seed("甲", "一");
  desk.open();
  if (withMarker) {
    desk.editor->cmdAdd_Click();
    desk.editor->cmdCancel_Click();
  }
  const QStringList before = desk.stored();
  desk.editor->cmdDel_Click();
  // No question is asked: the only box is the refusal, and the marker row stays as it was.
  QCOMPARE(desk.messages.log().size(), 1);
  QVERIFY(sameBox(desk.messages.last(), prompt(desk.kind.nothingToDelete)));
  QCOMPARE(desk.stored(), before);
  QCOMPARE(desk.model()->hasMarkerRow(), withMarker);
}

void LookupsTest::deleteOfARowGoneElsewhereSucceeds_data() {
  buttonStatesFollowTheEditingState_data();
}

void LookupsTest::deleteOfARowGoneElsewhereSucceeds() {
  QFETCH(QString, window);
  Desk desk(window);
  const qint64 a = desk.seed("甲", "一");
  const qint64 b = desk.seed("乙", "二");
  desk.open();
  desk.select(1);
  QSqlDatabase other = desk.db.openSecond("other desk");
  // The row is removed by another connection after it was selected in the grid.
  Sql::exec(other, "DELETE FROM " + desk.kind.table + " WHERE 编号 = ?", {b});
  desk.messages.answerNext(Messages::Answer::Ok);
  desk.editor->cmdDel_Click();
  // Deleting a row already gone still reports 删除完毕!, unlike a save, which refuses when its row has
  // gone.
  QCOMPARE(desk.messages.texts().size(), 2);
  QVERIFY(sameBox(desk.messages.last(), prompt("删除完毕!")));
  QCOMPARE(desk.stored(), QStringList{desk.row(a, "甲", "一")});
  QCOMPARE(desk.gridRows(), 1);
}

void LookupsTest::typesInUseAreChangedWithoutTouchingIssues_data() {
  QTest::addColumn<bool>("remove");
  QTest::newRow("deleted") << true;
  QTest::newRow("renamed") << false;
}

void LookupsTest::typesInUseAreChangedWithoutTouchingIssues() {
  QFETCH(bool, remove);
  Desk desk("FrmSetType");
  const qint64 type = desk.seed("再就业优惠证", "一");
  const qint64 other = desk.seed("其他", "二");
  // Issues refer to the type by its key, so two rows point at the type about to be changed.
  for (const char* number : {"110101195001010011", "110101195001010022"})
    Sql::exec(desk.db.db(), "INSERT INTO t_favour (人员编号, 类型编号) VALUES (?, ?)",
              {QString::fromLatin1(number), type});
  auto issues = [&] {
    QSqlQuery query =
        Sql::exec(desk.db.db(), "SELECT 人员编号, 类型编号 FROM t_favour ORDER BY 人员编号");
    QStringList rows;
    while (query.next()) rows << query.value(0).toString() + '|' + query.value(1).toString();
    return rows;
  };
  const QStringList before = issues();
  desk.open();
  desk.select(0);
  if (remove) {
    desk.messages.answerNext(Messages::Answer::Ok);
    desk.editor->cmdDel_Click();
    QCOMPARE(desk.stored(), QStringList{desk.row(other, "其他", "二")});
  } else {
    desk.editor->cmdModify_Click();
    desk.type("新名称", "一");
    desk.editor->cmdSave_Click();
    QCOMPARE(desk.stored().first(), desk.row(type, "新名称", "一"));
  }
  // Deleting or renaming the type leaves both t_favour rows exactly as they were.
  QCOMPARE(issues(), before);
}

void LookupsTest::titlesCarriedByPersonsAreChangedWithoutTouchingThem_data() {
  typesInUseAreChangedWithoutTouchingIssues_data();
}

void LookupsTest::titlesCarriedByPersonsAreChangedWithoutTouchingThem() {
  QFETCH(bool, remove);
  Desk desk("FrmSetbas");
  const qint64 title = desk.seed("工程师");
  desk.seed("技师");
  for (const char* name : {"张三", "李四"})
    Sql::exec(desk.db.db(), "INSERT INTO t_person (人员姓名, 人员职称) VALUES (?, ?)",
              {QString::fromUtf8(name), QStringLiteral("工程师")});
  desk.open();
  desk.select(0);
  if (remove) {
    desk.messages.answerNext(Messages::Answer::Ok);
    desk.editor->cmdDel_Click();
    QCOMPARE(desk.stored().size(), 1);
  } else {
    desk.editor->cmdModify_Click();
    desk.type("高级工程师", {});
    desk.editor->cmdSave_Click();
    QCOMPARE(desk.stored().first(), desk.row(title, "高级工程师", {}));
  }
  // Both persons still carry the old name after the title row is deleted or renamed.
  QCOMPARE(desk.db.count("t_person WHERE 人员职称 = '工程师'"), 2);
}

QTEST_MAIN(LookupsTest)
#include "tst_lookups.moc"

void LookupsTest::aNameAnotherRowHasIsRefused_data() {
  // "技师" and "abc" are seeded in that order. Names clash regardless of case, so adding "ABC" is
  // refused, while renaming row 1 ("abc") to "Abc" is allowed because the only match is the row
  // itself.
  addWindowColumn();
  QTest::addColumn<bool>("modify");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("refused");
  for (const QString& window : kWindows) {
    QTest::addRow("%s add, same name", qPrintable(window)) << window << false << "技师" << true;
    QTest::addRow("%s add, other case", qPrintable(window)) << window << false << "ABC" << true;
    QTest::addRow("%s add, new name", qPrintable(window)) << window << false << "技工" << false;
    QTest::addRow("%s modify, another's name", qPrintable(window))
        << window << true << "技师" << true;
    QTest::addRow("%s modify, own name in other case", qPrintable(window))
        << window << true << "Abc" << false;
  }
}

void LookupsTest::aNameAnotherRowHasIsRefused() {
  QFETCH(QString, window);
  QFETCH(bool, modify);
  QFETCH(QString, typed);
  QFETCH(bool, refused);
  Desk desk(window);
  desk.seed("技师", "一");
  desk.seed("abc", "二");
  desk.open();
  const QStringList before = desk.stored();
  if (modify) {
    // Row 1 is "abc", the second row seeded.
    desk.select(1);
    desk.editor->cmdModify_Click();
  } else {
    desk.editor->cmdAdd_Click();
  }
  desk.nameBox()->clear();
  // Clearing and inserting in one step makes the text differ from what Add or Modify left, which
  // enables 保存 for the click.
  desk.nameBox()->insert(typed);  // as a Chinese input method commits it
  QTest::mouseClick(child<QPushButton>(desk.editor, "cmdSave"), Qt::LeftButton);
  const QString taken = window == QLatin1String("FrmSetType")
                            ? QStringLiteral("该类别名称已经存在，请换一个名称!")
                            : QStringLiteral("该职称名称已经存在，请换一个名称!");
  // Either the window's own refusal text or 保存完毕! is the only box shown.
  QCOMPARE(desk.messages.texts(), QStringList{refused ? taken : QStringLiteral("保存完毕!")});
  if (refused) {
    QCOMPARE(desk.stored(), before);
    // A refused save changes no row and leaves the editor's state as it was.
    QCOMPARE(desk.nameBox()->text(), typed);  // kept for the clerk to change
  } else {
    // An accepted add gives 3 rows, while an accepted rename keeps 2.
    QCOMPARE(desk.stored().size(), modify ? 2 : 3);
  }
}
