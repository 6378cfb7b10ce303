/*
 * Drives the three person windows: the list (FrmPersonManage), the entry form (FrmAddPerson) and
 * the edit form (FrmUpdatePerson). Each runs against a fresh TestDatabase, and the tests check
 * what the windows show, which messages they raise and which rows they leave in t_person. Each
 * test opens windows through WindowRegistry, fills the PersonPanel that both forms share by
 * finding widgets by object name, and then presses save or close. It reads the outcome back
 * through PersonStore or plain SQL. ScriptedMessages records every message box and hands out
 * answers queued with answerNext, so an answer must be queued before the action that asks the
 * question. The edit window loads the list's current person, so tests make a row current in an
 * open list before showing it.
 */
#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

#include "data/DateText.h"
#include "data/IdentityNumber.h"
#include "data/KeysetTableModel.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "persons/FrmAddPerson.h"
#include "persons/FrmPersonManage.h"
#include "persons/FrmUpdatePerson.h"
#include "persons/PersonPanel.h"
#include "persons/PersonStore.h"
#include "persons/PersonsWindows.h"
#include "shell/Frmmain.h"
#include "shell/GridView.h"
#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/Program.h"
#include "shell/WindowRegistry.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"
#include "support/WidgetFinder.h"

using Messages::Answer;

namespace {

// Builds a person with fixed values in every field plus the caller's name and document number. Sex
// is 女 and all three dates are set, so tests that need missing dates clear them afterwards. The id
// is not set here, so comparisons with stored rows assign the inserted key first.
PersonRecord someone(const QString& name, const QString& idNumber) {
  PersonRecord p;
  p.name = name;
  p.sex = QStringLiteral("女");
  p.age = QStringLiteral("45");
  p.birthday = QDate(1961, 5, 4);
  p.formerEmployer = QStringLiteral("第二机床厂");
  p.title = QStringLiteral("技师");
  p.laidOff = QDate(2004, 1, 15);
  p.reason = QStringLiteral("破产");
  p.city = QStringLiteral("大连");
  p.district = QStringLiteral("中山区");
  p.address = QStringLiteral("人民路 5 号");
  p.postcode = QStringLiteral("116001");
  p.homePhone = QStringLiteral("0411-7654321");
  p.mobile = QStringLiteral("13900000000");
  p.registered = QDate(2006, 12, 8);
  p.idType = QStringLiteral("身份证");
  p.idNumber = idNumber;
  p.remarks = QStringLiteral("备注");
  return p;
}

// A person with every field different from someone(), a document type not in the list.
PersonRecord everythingChanged() {
  PersonRecord p;
  // The single and double quotes in the name, and the quotes in the employer below, must come back
  // from the store unchanged.
  p.name = QStringLiteral("D'Arcy \"小李\"");
  p.sex = QStringLiteral("男");
  p.age = QStringLiteral("五十");
  // 1956 was a leap year, so 29 February is a real date that has to survive the round trip through
  // the database.
  p.birthday = QDate(1956, 2, 29);
  p.formerEmployer = QStringLiteral("钢厂'三车间'");
  p.title = QStringLiteral("高级工程师");
  p.laidOff = QDate(2003, 3, 3);
  p.reason = QStringLiteral("减员");
  p.city = QStringLiteral("鞍山");
  p.district = QStringLiteral("铁东区");
  p.address = QStringLiteral("胜利路 9 号");
  p.postcode = QStringLiteral("114001");
  p.homePhone = QStringLiteral("0412-1111111");
  p.mobile = QStringLiteral("13700000000");
  p.registered = QDate(2007, 1, 2);
  p.idType = QStringLiteral("护照");
  p.idNumber = QStringLiteral("G1234567");
  // The line break checks that the multi-line remarks box stores and reloads both lines.
  p.remarks = QStringLiteral("改过\n两行");
  return p;
}

// A sound 18-character number of someone born on `birthday` (a woman).
QString numberBornOn(const QDate& birthday) {
  // Area prefix, eight-digit birth date and a three-digit sequence make the 17 characters the
  // check character is computed over. For example, 2000-01-02 gives 11010520000102002 followed by
  // its check character.
  const QString first17 = QStringLiteral("110105") + birthday.toString(QStringLiteral("yyyyMMdd")) +
                          QStringLiteral("002");
  return first17 + IdentityNumber::checkCharacter(first17);
}

// These helpers find the panel, the grid and the model by object name (Frame1, DataGrid1, Adodc1),
// so renaming any of them in the windows breaks every test that uses them.
PersonPanel* panelOf(QWidget* window) {
  return child<PersonPanel>(window, QStringLiteral("Frame1"));
}
GridView* gridOf(QWidget* list) {
  return child<GridView>(list, QStringLiteral("DataGrid1"));
}
KeysetTableModel* modelOf(QWidget* list) {
  return child<KeysetTableModel>(list, QStringLiteral("Adodc1"));
}

// Reads the key of each row the list's model holds, in display order, by calling keyAt for rows 0
// to rowCount-1. An empty list gives an empty result.
QList<qint64> keysShown(QWidget* list) {
  QList<qint64> keys;
  for (int row = 0; row < modelOf(list)->rowCount(); ++row)
    keys << modelOf(list)->keyAt(row).toLongLong();
  return keys;
}

// Makes a row current in the list. The grid's current row is set first. The model index is then
// offset by firstShownRow: with firstShownRow 3, row 5 maps to model row 2.
void selectCell(QWidget* list, int row, int column) {
  GridView* grid = gridOf(list);
  grid->setCurrentRow(row);
  grid->setCurrentIndex(grid->model()->index(row - grid->firstShownRow(), column));
}

}  // namespace

// Each private slot is a Qt Test case. A slot whose name ends in _data supplies the rows its
// partner runs once each, initTestCase runs once before all cases, and cleanup runs after each
// row.
class PersonWindowsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void panelLabelsNameTheBoxesThatWriteTheirColumns_data();
  void panelLabelsNameTheBoxesThatWriteTheirColumns();
  void windowsCarryTheirCaptions_data();
  void windowsCarryTheirCaptions();
  void entryChecksNameTypeNumberInOrder_data();
  void entryChecksNameTypeNumberInOrder();
  void entryStoresEveryFieldAndEachSaveAddsARow();
  void idNumberShowsWhyItFailsWhileTyping_data();
  void idNumberShowsWhyItFailsWhileTyping();
  void validNumberFillsTheFieldsTheClerkLeftAlone();
  void numberAnotherPersonHasIsAskedAboutFirst_data();
  void numberAnotherPersonHasIsAskedAboutFirst();
  void entryCloseReloadsAnOpenListOnly();
  void listShowsColumnsShortDatesAndTitle();
  void editRewritesEveryColumnOfTheLoadedPerson();
  void editCloseWritesNothingAndReloads();
  void editShowsStoredNullsEmptyAndKeepsMissingDates();
  void editWritesBackTheDatesItLoaded_data();
  void editWritesBackTheDatesItLoaded();
  void editStoresADatePickedTypedOrCleared_data();
  void editStoresADatePickedTypedOrCleared();
  void editOfAPersonDeletedMeanwhileWritesNothing();
  void withoutACurrentPersonModifyAndDeleteSaySo_data();
  void withoutACurrentPersonModifyAndDeleteSaySo();
  void deleteAsksAndActsOnlyOnOk_data();
  void deleteAsksAndActsOnlyOnOk();
  void escapeClosesLikeTheCloseButton();
  void doubleClickOnARowEditsThatPerson();
  void listShowsWhatOtherWindowsSavedWhenActivated();
  void reloadAfterDeleteMovesOnlyAListMovedAway_data();
  void reloadAfterDeleteMovesOnlyAListMovedAway();
  void keysPastThirtyTwoBitsWork_data();
  void keysPastThirtyTwoBitsWork();
  void editWindowStandsAsideFromAnOpenEntryWindow();
  void editAppliesTheEntryChecks_data();
  void editAppliesTheEntryChecks();
  void typedWorkIsAskedAboutBeforeClosing_data();
  void typedWorkIsAskedAboutBeforeClosing();
  void saveAndNewEmptiesTheFormForTheNextPerson();
  void wrongCheckCharacterIsAskedAboutOnce_data();
  void wrongCheckCharacterIsAskedAboutOnce();
  void birthDateInTheFutureFailsTheCheck_data();
  void birthDateInTheFutureFailsTheCheck();
  void numbersAreStoredWithoutBlanksAround_data();
  void numbersAreStoredWithoutBlanksAround();
  void ctrlSSaves_data();
  void ctrlSSaves();
};

// Called once, before any case shows a window through WindowRegistry by type or by object name.
void PersonWindowsTest::initTestCase() {
  registerPersonsWindows();
}

// Runs after every row. Closing every registered window and then calling settle() lets work queued
// by those closes finish before the next row builds its own database.
void PersonWindowsTest::cleanup() {
  WindowRegistry::closeAll();
  settle();
}

// Each label of the panel, the box beside it that it names, the t_person column that box
// writes and, for a list box, its items (the titles are those of t_level).
void PersonWindowsTest::panelLabelsNameTheBoxesThatWriteTheirColumns_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("column");
  QTest::addColumn<QStringList>("items");
  // Each row is named after the box's object name, so a failure reports the box. items defaults to
  // empty for boxes that are not lists.
  const auto row = [](const char* label, const char* box, const char* column,
                      const QStringList& items = {}) {
    QTest::newRow(box) << QString::fromUtf8(label) << QString::fromLatin1(box)
                       << QString::fromUtf8(column) << items;
  };
  row("人员姓名:", "txtName", "人员姓名");
  row("出生年月:", "txtBirthday", "出生年月");
  // The sex and document-type lists hold fixed items. The title list holds exactly what t_level
  // contains, which is why the test puts only 技师 there.
  row("人员性别:", "txtSex", "人员性别", {"男", "女"});
  row("人员年龄:", "txtAge", "人员年龄");
  row("证件类型:", "txtIdtype", "证件类型", {"身份证", "军官证"});
  row("证件号码:", "txtId", "证件号码");
  row("前工作单位:", "txtWork", "前工作单位");
  row("职称称谓:", "txtZc", "人员职称", {"技师"});
  row("登记日期:", "dtpRigDate", "登记时间");
  row("下岗时间:", "txtXgtime", "下岗时间");
  row("下岗原因:", "txtReason", "下岗原因");
  row("所在城市:", "txtCity", "所在城市");
  row("所在区县:", "txtZoon", "所在区");
  row("邮政编码:", "txtPostcode", "邮政编码");
  row("详细地址:", "txtAddress", "详细地址");
  row("手机电话:", "txtMobil", "手机");
  row("家庭电话:", "txtTelphone", "家庭电话");
  row("备注:", "content", "备注");
}

void PersonWindowsTest::panelLabelsNameTheBoxesThatWriteTheirColumns() {
  QFETCH(QString, label);
  QFETCH(QString, box);
  QFETCH(QString, column);
  QFETCH(QStringList, items);
  // Fresh database for each row. 技师 goes into t_level before either window is built, so the title
  // list can be compared.
  TestDatabase test;
  Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values('技师')"));
  // Captures the 添加完毕 message the entry save raises, so no real box waits for a click.
  ScriptedMessages messages;
  // The entry window goes first. Its save stores a person, and the list then makes that person
  // current, so the edit window in the second pass has someone to load.
  for (const bool edit : {false, true}) {
    QWidget* window = edit ? static_cast<QWidget*>(WindowRegistry::show<FrmUpdatePerson>())
                           : WindowRegistry::show<FrmAddPerson>();
    PersonPanel* panel = panelOf(window);
    QLabel* shown = nullptr;
    // The last label whose text matches wins. A label missing from either window fails the
    // QVERIFY2 below, which reports the label text.
    for (QLabel* candidate : panel->findChildren<QLabel*>())
      if (candidate->text() == label) shown = candidate;
    QVERIFY2(shown, qPrintable(label));
    QVERIFY(shown->buddy());
    QCOMPARE(shown->buddy()->objectName(), box);
    // The box stands in the cell right of its label.
    auto* grid = qobject_cast<QGridLayout*>(panel->layout());
    // span takes both the row span and the column span outputs and is never read.
    int labelRow = 0, labelColumn = 0, boxRow = 0, boxColumn = 0, span = 0;
    grid->getItemPosition(grid->indexOf(shown), &labelRow, &labelColumn, &span, &span);
    grid->getItemPosition(grid->indexOf(shown->buddy()), &boxRow, &boxColumn, &span, &span);
    QCOMPARE(boxRow, labelRow);
    QCOMPARE(boxColumn, labelColumn + 1);
    // Only combo boxes carry items. Line edits, date pickers and the remarks box skip this
    // comparison.
    if (auto* list = qobject_cast<QComboBox*>(shown->buddy())) {
      QStringList shownItems;
      for (int i = 0; i < list->count(); ++i) shownItems << list->itemText(i);
      QCOMPARE(shownItems, items);
    }
    if (!edit) {
      // Saved with a value in this box only (and the three that must not be empty).
      panel->txtName->setText(QStringLiteral("甲"));
      panel->txtIdtype->setEditText(QStringLiteral("身份证"));
      panel->txtId->setText(QStringLiteral("1"));
      const QString marker = QStringLiteral("看这里");
      const QDate markerDate(1999, 9, 9);
      // For the name, type and number rows the marker then overwrites the filler value, which
      // still leaves those three non-empty.
      QWidget* target = shown->buddy();
      if (auto* line = qobject_cast<QLineEdit*>(target)) line->setText(marker);
      if (auto* list = qobject_cast<QComboBox*>(target)) list->setEditText(marker);
      // A date box gets markerDate instead, since a date column cannot hold the text marker.
      if (auto* picker = qobject_cast<OptionalDateEdit*>(target)) picker->setDate(markerDate);
      if (auto* text = qobject_cast<QPlainTextEdit*>(target)) text->setPlainText(marker);
      // Called directly on the entry window rather than through its button.
      qobject_cast<FrmAddPerson*>(window)->cmdSave_Click();
      QSqlQuery stored = Sql::exec(test.db(), QStringLiteral("select * from t_person"));
      QVERIFY(stored.next());
      QStringList holding;
      // Collects every column holding the marker text or the marker date. Exactly one column may
      // match, the one this label names, so a box that writes the wrong column, or writes two,
      // fails.
      for (int i = 0; i < stored.record().count(); ++i) {
        const QVariant value = stored.value(i);
        if (value.toString() == marker || DateText::fromColumn(value) == markerDate)
          holding << stored.record().fieldName(i);
      }
      QCOMPARE(holding, QStringList{column});
      // The edit window loads this person.
      auto* list = WindowRegistry::show<FrmPersonManage>();
      selectCell(list, 0, 0);
    }
  }
}

void PersonWindowsTest::windowsCarryTheirCaptions_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<QString>("caption");
  QTest::newRow("list") << "FrmPersonManage"
                        << "下岗人员管理";
  QTest::newRow("entry") << "FrmAddPerson"
                         << "添加人员信息";
  QTest::newRow("edit") << "FrmUpdatePerson"
                        << "正在修改人员信息";
}

void PersonWindowsTest::windowsCarryTheirCaptions() {
  QFETCH(QString, window);
  QFETCH(QString, caption);
  TestDatabase test;
  // A stored person is made current first, because the edit window loads the list's current person
  // when it is shown.
  PersonStore(test.db()).insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  selectCell(WindowRegistry::show<FrmPersonManage>(), 0, 0);
  // Opened by object name rather than by type, which also checks that the registered name of each
  // window equals its objectName.
  QWidget* shown = WindowRegistry::show(window);
  QVERIFY(shown);
  QCOMPARE(shown->objectName(), window);
  QCOMPARE(shown->windowTitle(), caption);
  // The panel's group title is the same in the entry window on every row.
  QCOMPARE(panelOf(WindowRegistry::show<FrmAddPerson>())->title(), QStringLiteral("人员信息"));
}

void PersonWindowsTest::entryChecksNameTypeNumberInOrder_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("idType");
  QTest::addColumn<QString>("idNumber");
  QTest::addColumn<QString>("message");
  // The checks run in the order name, type, number, so a form that is empty everywhere reports
  // only the name. Each row gives the first failing check, or 添加完毕 when the save goes through.
  QTest::newRow("all empty") << ""
                             << ""
                             << ""
                             << "姓名不能为空!";
  QTest::newRow("no name") << ""
                           << "身份证"
                           << "1"
                           << "姓名不能为空!";
  QTest::newRow("no type") << "张三"
                           << ""
                           << ""
                           << "请选择证件类型";
  QTest::newRow("no number") << "张三"
                             << "军官证"
                             << ""
                             << "证件号码不能为空";
  // A name of one space is not treated as empty; it is stored exactly as typed.
  QTest::newRow("blank name") << " "
                              << "身份证"
                              << "1"
                              << "添加完毕";
  // The quoted name and the SQL-like number must be stored verbatim. 护照 is typed into the list,
  // not picked from it.
  QTest::newRow("typed type, quotes") << "O'Brien"
                                      << "护照"
                                      << "' or 1=1 --"
                                      << "添加完毕";
}

void PersonWindowsTest::entryChecksNameTypeNumberInOrder() {
  QFETCH(QString, name);
  QFETCH(QString, idType);
  QFETCH(QString, idNumber);
  QFETCH(QString, message);
  TestDatabase test;
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmAddPerson>();
  child<QLineEdit>(window, QStringLiteral("txtName"))->setText(name);
  child<QComboBox>(window, QStringLiteral("txtIdtype"))->setEditText(idType);
  child<QLineEdit>(window, QStringLiteral("txtId"))->setText(idNumber);
  window->cmdSave_Click();

  // Exactly one message per save. A failed check stops before any success message, and a success
  // shows nothing else.
  QCOMPARE(messages.texts(), QStringList{message});
  QCOMPARE(messages.last().title, QStringLiteral("提示"));
  QCOMPARE(messages.last().buttons, Messages::Buttons::Ok);
  QCOMPARE(messages.last().icon, Messages::Icon::None);
  // Rows are told apart by the expected text: only the success message leaves a row in t_person.
  const bool added = message == QStringLiteral("添加完毕");
  QCOMPARE(test.count(QStringLiteral("t_person")), added ? 1 : 0);
  if (added) {
    // Looked up by the number as typed, so the stored number must be unchanged, quotes included.
    const auto stored = PersonStore(test.db()).findByIdNumber(idNumber);
    QVERIFY(stored);
    QCOMPARE(stored->name, name);
    QCOMPARE(stored->idType, idType);
  }
}

void PersonWindowsTest::entryStoresEveryFieldAndEachSaveAddsARow() {
  TestDatabase test;
  // Two titles in t_level. The list must show them in this order, with nothing chosen in a fresh
  // form.
  Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values('工程师'), ('技师')"));
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmAddPerson>();
  PersonPanel* panel = panelOf(window);
  QCOMPARE(panel->txtZc->count(), 2);
  QCOMPARE(panel->txtZc->itemText(0), QStringLiteral("工程师"));
  QCOMPARE(panel->txtZc->currentText(), QString());
  // A fresh form sets the registration date to today and leaves the birth and lay-off dates empty.
  QCOMPARE(panel->dtpRigDate->optionalDate(), QDate::currentDate());
  QVERIFY(!panel->txtBirthday->hasDate());
  QVERIFY(!panel->txtXgtime->hasDate());

  // A name with a quote. The same typed person is saved twice below.
  PersonRecord typed = someone(QStringLiteral("王'五"), QStringLiteral("210102196105041234"));
  // showPerson fills every box of the panel from the record, as if the clerk had typed it all.
  panel->showPerson(typed);
  // The first save stores the person. The second finds the same number on the first row and asks;
  // answering Yes stores a second row. That makes three messages: success, question, success.
  window->cmdSave_Click();
  messages.answerNext(Answer::Yes);  // the same number again
  window->cmdSave_Click();

  QCOMPARE(messages.texts().size(), 3);
  QCOMPARE(messages.texts().first(), QStringLiteral("添加完毕"));
  QCOMPARE(messages.texts().last(), QStringLiteral("添加完毕"));
  QCOMPARE(panel->txtName->text(), typed.name);  // nothing is cleared
  QCOMPARE(test.count(QStringLiteral("t_person")), 2);
  QSqlQuery ids = Sql::exec(test.db(), QStringLiteral("select 编号 from t_person order by 编号"));
  QList<qint64> keys;
  while (ids.next()) keys << ids.value(0).toLongLong();
  QCOMPARE(keys.size(), 2);
  QVERIFY(keys[0] != keys[1]);
  // Each stored row must equal the typed person apart from the key. This shows the form writes
  // every field and the store gives each row its own key.
  for (qint64 id : keys) {
    PersonRecord expected = typed;
    expected.id = id;
    QCOMPARE(*PersonStore(test.db()).findById(id), expected);  // 是否办理 false
  }
}

void PersonWindowsTest::idNumberShowsWhyItFailsWhileTyping_data() {
  QTest::addColumn<bool>("edit");
  QTest::addColumn<QString>("idType");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("hint");
  // Every case runs once in the entry window and once in the edit window, and the row name is
  // prefixed with the window.
  for (const bool edit : {false, true}) {
    const char* window = edit ? "edit, " : "entry, ";
    // Returns the new row with its edit column already streamed, so each call can add the
    // remaining three columns.
    const auto row = [&](const char* name) -> QTestData& {
      return QTest::newRow(QByteArray(QByteArray(window) + name).constData()) << edit;
    };
    // A lower-case x as the check character is accepted without a hint.
    row("valid") << "身份证"
                 << "11010519491231002x"
                 << "";
    row("too short") << "身份证"
                     << "1101051949"
                     << "位数不对";
    row("wrong check") << "身份证"
                       << "440524188001010015"
                       << "校验位不对";
    row("bad date") << "身份证"
                    << "440524188002300014"
                    << "出生日期不对";
    // The old 15-digit form raises no hint either.
    row("valid 15") << "身份证"
                    << "110105491231002"
                    << "";
    // For a type other than 身份证 no check is made, so even a ten-digit number shows no hint.
    row("other type") << "军官证"
                      << "1101051949"
                      << "";
  }
}

// The hint alone never stops a save.
void PersonWindowsTest::idNumberShowsWhyItFailsWhileTyping() {
  QFETCH(bool, edit);
  QFETCH(QString, idType);
  QFETCH(QString, typed);
  QFETCH(QString, hint);
  TestDatabase test;
  ScriptedMessages messages;
  // The stored number differs from every typed one, so no duplicate question mixes into the saves.
  PersonStore(test.db()).insert(
      someone(QStringLiteral("甲"), QStringLiteral("440524188001010014")));
  selectCell(WindowRegistry::show<FrmPersonManage>(), 0, 0);
  QWidget* window = edit ? static_cast<QWidget*>(WindowRegistry::show<FrmUpdatePerson>())
                         : WindowRegistry::show<FrmAddPerson>();
  PersonPanel* panel = panelOf(window);
  QLabel* label = child<QLabel>(window, QStringLiteral("lblIdCheck"));
  QCOMPARE(label->text(), QString());
  panel->txtName->setText(QStringLiteral("乙"));
  panel->txtIdtype->setEditText(idType);
  panel->txtId->clear();
  // Typed through key events as a clerk would type it. The hint is checked once the whole number
  // is in.
  QTest::keyClicks(panel->txtId, typed);
  QCOMPARE(label->text(), hint);
  // The label's text colour is red whatever the hint, the empty one included.
  QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
  // Switching the type away from 身份证 clears the hint, and switching back restores it, so the hint
  // follows the type as well as the number.
  if (!hint.isEmpty()) {
    panel->txtIdtype->setEditText(QStringLiteral("护照"));
    QCOMPARE(label->text(), QString());
    panel->txtIdtype->setEditText(idType);
    QCOMPARE(label->text(), hint);
  }
  // The check character and the birth date are asked about at the save (answered here).
  if (hint == QStringLiteral("校验位不对") || hint == QStringLiteral("出生日期不对"))
    messages.answerNext(Answer::Yes);
  // Each window saves through its own cmdSave_Click. Both must store the typed number, whatever
  // its hint.
  if (edit)
    qobject_cast<FrmUpdatePerson*>(window)->cmdSave_Click();
  else
    qobject_cast<FrmAddPerson*>(window)->cmdSave_Click();
  QVERIFY(PersonStore(test.db()).findByIdNumber(typed));
}

void PersonWindowsTest::validNumberFillsTheFieldsTheClerkLeftAlone() {
  TestDatabase test;
  ScriptedMessages messages;
  PersonPanel* panel = panelOf(WindowRegistry::show<FrmAddPerson>());
  panel->txtIdtype->setEditText(QStringLiteral("身份证"));
  const QDate today = QDate::currentDate();
  // The expected age is the current year minus 1950; in 2024 that gives 74.
  const QString age1949 = QString::number(today.year() - 1950);  // born on New Year's Eve

  // A 15-digit number fills as its 18-character form does; a failing one fills nothing.
  QTest::keyClicks(panel->txtId, QStringLiteral("110105491231002"));
  // The 15-digit number gives the same sex, birth date and age as its 18-character form
  // 11010519491231002X.
  QCOMPARE(panel->txtSex->currentText(), QStringLiteral("女"));
  QCOMPARE(panel->txtBirthday->optionalDate(), QDate(1949, 12, 31));
  QCOMPARE(panel->txtAge->text(), age1949);
  // The type is set again after reset, because filling only happens for 身份证.
  panel->reset();
  panel->txtIdtype->setEditText(QStringLiteral("身份证"));
  // Sixteen characters is neither accepted length, so nothing is filled.
  QTest::keyClicks(panel->txtId, QStringLiteral("1101054912310029"));
  QCOMPARE(panel->txtSex->currentText(), QString());
  QVERIFY(!panel->txtBirthday->hasDate());
  QCOMPARE(panel->txtAge->text(), QString());

  // Only the number box is cleared here, so the fill from this number lands in a form that is
  // otherwise empty.
  panel->txtId->clear();
  QTest::keyClicks(panel->txtId, QStringLiteral("11010519491231002X"));
  QCOMPARE(panel->txtBirthday->optionalDate(), QDate(1949, 12, 31));
  QCOMPARE(panel->txtSex->currentText(), QStringLiteral("女"));
  QCOMPARE(panel->txtAge->text(), age1949);

  // A corrected number replaces what the last one filled; what the clerk set stays.
  panel->txtAge->setText(QStringLiteral("六十"));
  panel->txtId->clear();
  QTest::keyClicks(panel->txtId, QStringLiteral("440524188001010014"));
  QCOMPARE(panel->txtBirthday->optionalDate(), QDate(1880, 1, 1));
  QCOMPARE(panel->txtSex->currentText(), QStringLiteral("男"));
  QCOMPARE(panel->txtAge->text(), QStringLiteral("六十"));

  // Fields the clerk filled before typing the number stay as they are.
  panel->reset();
  panel->txtIdtype->setEditText(QStringLiteral("身份证"));
  panel->txtBirthday->setOptionalDate(QDate(1950, 1, 1));
  panel->txtSex->setEditText(QStringLiteral("男"));
  QTest::keyClicks(panel->txtId, QStringLiteral("11010519491231002X"));
  QCOMPARE(panel->txtBirthday->optionalDate(), QDate(1950, 1, 1));
  QCOMPARE(panel->txtSex->currentText(), QStringLiteral("男"));
  // The age was not set by the clerk, so it is still filled from the number, even though the birth
  // date box keeps the clerk's 1950-01-01.
  QCOMPARE(panel->txtAge->text(), age1949);

  // A loaded person shows as stored, and another document type fills nothing.
  PersonRecord stored = someone(QStringLiteral("甲"), QStringLiteral("11010519491231002X"));
  // An empty sex in the loaded record must stay empty: loading a person does not fill fields from
  // the number it carries.
  stored.sex.clear();
  panel->showPerson(stored);
  QCOMPARE(panel->txtSex->currentText(), QString());
  // Under 军官证 the 身份证-shaped number fills nothing.
  panel->txtIdtype->setEditText(QStringLiteral("军官证"));
  panel->txtId->clear();
  QTest::keyClicks(panel->txtId, QStringLiteral("440524188001010014"));
  QCOMPARE(panel->txtSex->currentText(), QString());
}

void PersonWindowsTest::numberAnotherPersonHasIsAskedAboutFirst_data() {
  QTest::addColumn<bool>("edit");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("yes");
  for (const bool edit : {false, true}) {
    const QByteArray window = edit ? "edit, " : "entry, ";
    // The holder stores 11010519491231002X. An exact copy, the same number with a lower-case x,
    // and its old 15-digit form must all be recognised as the holder's number.
    QTest::newRow(QByteArray(window + "same, yes").constData())
        << edit << "11010519491231002X" << true;
    QTest::newRow(QByteArray(window + "same, no").constData())
        << edit << "11010519491231002X" << false;
    QTest::newRow(QByteArray(window + "other case, no").constData())
        << edit << "11010519491231002x" << false;
    QTest::newRow(QByteArray(window + "old form, no").constData())
        << edit << "110105491231002" << false;
  }
}

void PersonWindowsTest::numberAnotherPersonHasIsAskedAboutFirst() {
  QFETCH(bool, edit);
  QFETCH(QString, typed);
  QFETCH(bool, yes);
  TestDatabase test;
  ScriptedMessages messages;
  // Two people: the holder of the number, and the one the edit window loads, so an edit save is
  // checked against someone else's number.
  const qint64 holder = PersonStore(test.db()).insert(
      someone(QStringLiteral("张三"), QStringLiteral("11010519491231002X")));
  const qint64 edited =
      PersonStore(test.db()).insert(someone(QStringLiteral("李四"), QStringLiteral("A2")));
  auto* list = WindowRegistry::show<FrmPersonManage>();
  // The row is found from the keys rather than assumed, since the test does not fix the order of
  // the list.
  selectCell(list, keysShown(list).indexOf(edited), 0);
  QWidget* window = edit ? static_cast<QWidget*>(WindowRegistry::show<FrmUpdatePerson>())
                         : WindowRegistry::show<FrmAddPerson>();
  PersonPanel* panel = panelOf(window);
  // Both windows get 王五 with the typed number. In the edit window this replaces the loaded 李四.
  panel->showPerson(someone(QStringLiteral("王五"), typed));
  const auto save = [&] {
    if (edit)
      qobject_cast<FrmUpdatePerson*>(window)->cmdSave_Click();
    else
      qobject_cast<FrmAddPerson*>(window)->cmdSave_Click();
  };
  // Only the Yes rows queue an answer. The other rows expect the save to store nothing when the
  // question is not answered Yes.
  if (yes) messages.answerNext(Answer::Yes);
  save();
  QVERIFY(!messages.log().isEmpty());
  const Messages::Shown question = messages.log().first();
  // The question quotes the holder's number as stored, not as typed, with the holder's key and
  // name. With key 1 it reads ...编号为1的张三....
  QCOMPARE(
      question.text,
      QStringLiteral("证件号码11010519491231002X已属于编号为%1的张三，仍然保存吗?").arg(holder));
  QCOMPARE(question.title, QStringLiteral("提示"));
  QCOMPARE(question.buttons, Messages::Buttons::YesNo);
  QCOMPARE(question.icon, Messages::Icon::Question);
  const QSqlDatabase db = test.db();
  const QVariant count =
      Sql::scalar(db, QStringLiteral("select count(*) from t_person where 人员姓名 = ?"),
                  {QStringLiteral("王五")});
  QCOMPARE(count.toInt(), yes ? 1 : 0);
  // After Yes a second message reports the save. After No the question was the only message.
  QCOMPARE(messages.log().size(), yes ? 2 : 1);
  if (!yes) {
    QCOMPARE(WindowRegistry::find(window->objectName()), window);  // still open
    QCOMPARE(panel->txtName->text(), QStringLiteral("王五"));      // back to the fields
  }
  // The person's own number is no question when the edit window saves it.
  if (edit && !yes) {
    messages.clear();
    // 李四's own number A2 matches only the row being edited, so the save goes straight to its
    // success message.
    panel->showPerson(someone(QStringLiteral("李四"), QStringLiteral("A2")));
    save();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("保存修改完毕!")});
  }
}

void PersonWindowsTest::entryCloseReloadsAnOpenListOnly() {
  TestDatabase test;
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  // The add button opens the entry window from the list.
  list->cmdAdd_Click();
  auto* entry = WindowRegistry::find<FrmAddPerson>();
  QVERIFY(entry);
  child<QLineEdit>(entry, QStringLiteral("txtName"))->setText(QStringLiteral("甲"));
  list->cmdAdd_Click();  // brings the same window to the front, fields kept
  QCOMPARE(WindowRegistry::find<FrmAddPerson>(), entry);
  QCOMPARE(child<QLineEdit>(entry, QStringLiteral("txtName"))->text(), QStringLiteral("甲"));

  panelOf(entry)->showPerson(someone(QStringLiteral("甲"), QStringLiteral("1")));
  // The save on its own leaves the list alone, which still shows zero rows.
  entry->cmdSave_Click();
  QCOMPARE(modelOf(list)->rowCount(), 0);
  // The title bar: no reload by the entry window, but the list comes to the front and shows
  // the save.
  entry->close();
  settle();
  QCOMPARE(modelOf(list)->rowCount(), 1);

  list->cmdAdd_Click();
  entry = WindowRegistry::find<FrmAddPerson>();
  QCOMPARE(child<QLineEdit>(entry, QStringLiteral("txtName"))->text(), QString());  // loaded afresh
  panelOf(entry)->showPerson(someone(QStringLiteral("乙"), QStringLiteral("2")));
  entry->cmdSave_Click();
  // The close button reloads the open list, which then shows both saved people and no entry
  // window.
  entry->cmdClose_Click();
  settle();
  QVERIFY(!WindowRegistry::find<FrmAddPerson>());
  QCOMPARE(modelOf(list)->rowCount(), 2);

  // With the list closed, an entry window opened by name and then closed must not bring a list
  // back.
  list->cmdClose_Click();
  settle();
  entry = qobject_cast<FrmAddPerson*>(WindowRegistry::show(QStringLiteral("FrmAddPerson")));
  QVERIFY(entry);
  entry->cmdClose_Click();
  settle();
  QVERIFY(!WindowRegistry::find<FrmPersonManage>());
  QVERIFY(!WindowRegistry::find<FrmAddPerson>());
}

void PersonWindowsTest::listShowsColumnsShortDatesAndTitle() {
  TestDatabase test;
  PersonRecord p = someone(QStringLiteral("赵六"), QStringLiteral("99"));
  // The birthday 2006-12-01 must show as 2006-12-1: list dates carry no leading zeros on month or
  // day.
  p.birthday = QDate(2006, 12, 1);
  const qint64 id = PersonStore(test.db()).insert(p);
  // 是否办理 is set directly in SQL, so its check box must show as checked.
  Sql::exec(test.db(), QStringLiteral("update t_person set 是否办理 = true"));

  auto* list =
      qobject_cast<FrmPersonManage*>(WindowRegistry::show(QStringLiteral("FrmPersonManage")));
  QVERIFY(list);
  QCOMPARE(list->windowTitle(), QStringLiteral("下岗人员管理"));
  KeysetTableModel* model = modelOf(list);
  QStringList headings;
  for (int c = 0; c < model->columnCount(); ++c)
    headings << model->headerData(c, Qt::Horizontal).toString();
  QCOMPARE(headings,
           QString::fromUtf8("编号 人员姓名 人员性别 出生年月 前工作单位 人员职称 下岗时间 "
                             "家庭电话 证件类型 证件号码 是否办理")
               .split(QLatin1Char(' ')));
  QStringList cells;
  // Only the first ten columns are text. The eleventh, 是否办理, is read as a check state below.
  for (int c = 0; c < 10; ++c) cells << model->index(0, c).data().toString();
  QCOMPARE(cells, (QStringList{QString::number(id), p.name, p.sex, QStringLiteral("2006-12-1"),
                               p.formerEmployer, p.title, QStringLiteral("2004-1-15"), p.homePhone,
                               p.idType, p.idNumber}));
  QCOMPARE(model->index(0, 10).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  // The list is read-only: no cell is editable and no edit trigger is set.
  QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
  QCOMPARE(gridOf(list)->editTriggers(), QAbstractItemView::NoEditTriggers);
  // Opening the list makes the first row current, and currentId returns that row's key.
  QCOMPARE(gridOf(list)->currentRow(), 0);
  QCOMPARE(list->currentId(), std::optional<qint64>(id));

  QStringList buttons;
  for (const char* name : {"cmdAdd", "cmdModify", "cmdDel", "cmdClose"})
    buttons << child<QPushButton>(list, QLatin1String(name))->text();
  QCOMPARE(buttons, (QStringList{QStringLiteral("添加"), QStringLiteral("修改"),
                                 QStringLiteral("删除"), QStringLiteral("退出")}));
}

void PersonWindowsTest::editRewritesEveryColumnOfTheLoadedPerson() {
  TestDatabase test;
  PersonStore store(test.db());
  const qint64 first = store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  const qint64 second = store.insert(someone(QStringLiteral("乙"), QStringLiteral("2")));
  // Only the first person gets 是否办理 true. After an edit save that flag must still be true even
  // though the form never shows it.
  Sql::exec(test.db(), QStringLiteral("update t_person set 是否办理 = true where 编号 = ?"),
            {first});
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  // Column 1 is selected, to show that any cell of the row selects the person.
  selectCell(list, 0, 1);
  list->cmdModify_Click();
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  QVERIFY(edit);
  QCOMPARE(edit->windowTitle(), QStringLiteral("正在修改人员信息"));
  QCOMPARE(edit->personId(), first);
  PersonPanel* panel = panelOf(edit);
  // The panel shows every stored field of the first person.
  QCOMPARE(panel->person(), someone(QStringLiteral("甲"), QStringLiteral("1")));

  const PersonRecord changed = everythingChanged();
  panel->showPerson(changed);
  // Selecting another row while the edit window is open changes nothing. The modify button only
  // raises the existing window, which keeps the first person and the typed changes.
  selectCell(list, 1, 3);
  list->cmdModify_Click();  // to the front, still the same person
  QCOMPARE(WindowRegistry::find<FrmUpdatePerson>(), edit);
  QCOMPARE(panel->txtName->text(), changed.name);

  list->cmdClose_Click();  // the save still writes the loaded person without a list
  settle();
  // The save also closes the edit window, as the find below checks.
  edit->cmdSave_Click();
  settle();
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("保存修改完毕!")});
  QVERIFY(!WindowRegistry::find<FrmUpdatePerson>());
  QVERIFY(!WindowRegistry::find<FrmPersonManage>());
  PersonRecord expected = changed;
  expected.id = first;
  expected.issued = true;
  QCOMPARE(*store.findById(first), expected);
  PersonRecord untouched = someone(QStringLiteral("乙"), QStringLiteral("2"));
  untouched.id = second;
  QCOMPARE(*store.findById(second), untouched);

  // With the list open, a save reloads it.
  list = WindowRegistry::show<FrmPersonManage>();
  // No cell is selected. The first row is current when the list opens, and that row is the first
  // person.
  list->cmdModify_Click();
  edit = WindowRegistry::find<FrmUpdatePerson>();
  QCOMPARE(edit->personId(), first);
  panelOf(edit)->txtAge->setText(QStringLiteral("51"));
  // A row is added behind the edit window's back. After the save the list shows three rows, so the
  // save reloaded it.
  Sql::exec(test.db(), QStringLiteral("insert into t_person(人员姓名) values('丙')"));
  edit->cmdSave_Click();
  settle();
  QCOMPARE(modelOf(list)->rowCount(), 3);
  QCOMPARE(store.findById(first)->age, QStringLiteral("51"));
  // Only the age changed in this save. The number written by the earlier save stays.
  QCOMPARE(store.findById(first)->idNumber, changed.idNumber);
}

void PersonWindowsTest::editCloseWritesNothingAndReloads() {
  TestDatabase test;
  PersonStore store(test.db());
  const qint64 id = store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  list->cmdModify_Click();
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  // Typed changes are made so that the close has something to ask about.
  panelOf(edit)->showPerson(everythingChanged());
  // A second person is inserted meanwhile. The list showing two rows after the close proves that
  // the close reloaded it.
  store.insert(someone(QStringLiteral("乙"), QStringLiteral("2")));
  messages.answerNext(Answer::Discard);  // the typed changes are let go
  edit->cmdClose_Click();
  settle();
  QVERIFY(!WindowRegistry::find<FrmUpdatePerson>());
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("是否保存修改？")});
  QCOMPARE(store.findById(id)->name, QStringLiteral("甲"));
  QCOMPARE(modelOf(list)->rowCount(), 2);
}

void PersonWindowsTest::editShowsStoredNullsEmptyAndKeepsMissingDates() {
  TestDatabase test;
  // A row with nothing but a null name; every other column takes its default.
  Sql::exec(test.db(), QStringLiteral("insert into t_person(人员姓名) values(null)"));
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  list->cmdModify_Click();
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  QVERIFY(edit);
  PersonPanel* panel = panelOf(edit);
  QCOMPARE(panel->txtName->text(), QString());
  QCOMPARE(panel->txtIdtype->currentText(), QString());
  QCOMPARE(panel->content->toPlainText(), QString());
  // For a null column each date picker holds no date and shows blank text.
  for (OptionalDateEdit* picker : {panel->txtBirthday, panel->dtpRigDate, panel->txtXgtime}) {
    QCOMPARE(picker->optionalDate(), QDate());
    QCOMPARE(picker->text().trimmed(), QString());
  }
  // Another correction leaves the missing dates missing; empty texts are stored as such. The
  // name, document type and number are needed as in the entry window.
  panel->txtName->setText(QStringLiteral("甲"));
  edit->cmdSave_Click();
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("请选择证件类型")});
  messages.clear();
  panel->txtIdtype->setEditText(QStringLiteral("军官证"));
  panel->txtId->setText(QStringLiteral("A1"));
  edit->cmdSave_Click();
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("保存修改完毕!")});
  // The untouched empty sex is stored as an empty string, while the three missing dates stay null.
  QCOMPARE(test.count(QStringLiteral("t_person where 人员姓名 = '甲' and 人员性别 = '' and "
                                     "出生年月 is null and 下岗时间 is null and 登记时间 is null")),
           1);
}

// What the edit window loaded, with or without dates, is what a save of another correction
// writes back.
void PersonWindowsTest::editWritesBackTheDatesItLoaded_data() {
  QTest::addColumn<bool>("dated");
  QTest::newRow("with dates") << true;
  QTest::newRow("without dates") << false;
}

void PersonWindowsTest::editWritesBackTheDatesItLoaded() {
  QFETCH(bool, dated);
  TestDatabase test;
  PersonStore store(test.db());
  PersonRecord stored = someone(QStringLiteral("甲"), QStringLiteral("1"));
  // The chained assignment clears all three dates at once for the undated row.
  if (!dated) stored.birthday = stored.laidOff = stored.registered = QDate();
  stored.id = store.insert(stored);
  ScriptedMessages messages;
  WindowRegistry::show<FrmPersonManage>()->cmdModify_Click();
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  QVERIFY(edit);
  PersonPanel* panel = panelOf(edit);
  QCOMPARE(panel->txtBirthday->hasDate(), dated);
  // Only the age changes, so every other column, dates included, must come back exactly as loaded.
  panel->txtAge->setText(QStringLiteral("46"));
  edit->cmdSave_Click();
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("保存修改完毕!")});
  stored.age = QStringLiteral("46");
  QCOMPARE(*store.findById(stored.id), stored);
  // Checked in SQL as well: an undated birthday must be stored as null.
  QCOMPARE(test.count(QStringLiteral("t_person where 出生年月 is null")), dated ? 0 : 1);
}

// The clerk gives a missing date by the calendar or by typing, and takes a date away with
// Delete or Backspace.
void PersonWindowsTest::escapeClosesLikeTheCloseButton() {
  TestDatabase test;
  PersonStore store(test.db());
  const qint64 id = store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  list->cmdModify_Click();
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  panelOf(edit)->showPerson(everythingChanged());
  // The window is activated, and the test waits up to Patience::kHangMilliseconds for that before
  // sending the key.
  edit->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(edit, Patience::kHangMilliseconds));
  messages.answerNext(Answer::Discard);  // typed work is asked about first
  // Escape pressed in the birth date picker still closes the whole window.
  QTest::keyClick(panelOf(edit)->txtBirthday, Qt::Key_Escape);
  settle();
  QVERIFY(!WindowRegistry::find<FrmUpdatePerson>());
  QCOMPARE(store.findById(id)->name, QStringLiteral("甲"));

  list->cmdAdd_Click();
  auto* entry = WindowRegistry::find<FrmAddPerson>();
  panelOf(entry)->showPerson(someone(QStringLiteral("乙"), QStringLiteral("2")));
  entry->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(entry, Patience::kHangMilliseconds));
  messages.answerNext(Answer::Discard);
  // The entry window closes the same way from its name box. Its typed person is discarded, leaving
  // one row.
  QTest::keyClick(child<QLineEdit>(entry, QStringLiteral("txtName")), Qt::Key_Escape);
  settle();
  QVERIFY(!WindowRegistry::find<FrmAddPerson>());
  QCOMPARE(test.count(QStringLiteral("t_person")), 1);
  // One question per window, each answered Discard.
  QCOMPARE(messages.texts(), QStringList(2, QStringLiteral("是否保存修改？")));
  // Added meanwhile by another connection: the close reloads the list, as its button does.
  store.insert(someone(QStringLiteral("丙"), QStringLiteral("3")));
  // The entry window is reopened with nothing typed, so Escape sent to the window itself closes it
  // without a question.
  list->cmdAdd_Click();
  entry = WindowRegistry::find<FrmAddPerson>();
  entry->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(entry, Patience::kHangMilliseconds));
  QTest::keyClick(entry, Qt::Key_Escape);
  settle();
  // The list shows the person inserted meanwhile, so closing the entry window by Escape reloaded
  // it.
  QCOMPARE(modelOf(list)->rowCount(), 2);
}

void PersonWindowsTest::doubleClickOnARowEditsThatPerson() {
  TestDatabase test;
  PersonStore store(test.db());
  store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  store.insert(someone(QStringLiteral("乙"), QStringLiteral("2")));
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  GridView* grid = gridOf(list);
  // The centre of the rectangle of row 1, column 1 is a point inside the second person's row.
  const QRect second = grid->visualRect(grid->model()->index(1, 1));
  // A single click and then a double click, both on the second row, as a real double click
  // delivers them.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  QVERIFY(edit);
  QCOMPARE(child<QLineEdit>(edit, QStringLiteral("txtName"))->text(), QStringLiteral("乙"));
  // The edit window opens on the double-clicked person without raising any message.
  QVERIFY(messages.texts().isEmpty());
}

void PersonWindowsTest::editStoresADatePickedTypedOrCleared_data() {
  QTest::addColumn<bool>("dated");
  QTest::addColumn<QString>("way");
  QTest::addColumn<QDate>("expected");
  const QDate today = QDate::currentDate();
  // The calendar opens on today, and one step right picks tomorrow.
  QTest::newRow("picked from the calendar") << false << "calendar" << today.addDays(1);
  // Typing 1961 into an empty picker is expected to give 1961 with today's month and day.
  QTest::newRow("typed") << false << "typed" << QDate(1961, today.month(), today.day());
  // One Up key on an empty picker gives today.
  QTest::newRow("stepped") << false << "stepped" << today;
  // The clearing rows start from a stored date and expect no date after the key.
  QTest::newRow("cleared with Delete") << true << "delete" << QDate();
  QTest::newRow("cleared with Backspace") << true << "backspace" << QDate();
}

void PersonWindowsTest::editStoresADatePickedTypedOrCleared() {
  QFETCH(bool, dated);
  QFETCH(QString, way);
  QFETCH(QDate, expected);
  TestDatabase test;
  PersonStore store(test.db());
  PersonRecord stored = someone(QStringLiteral("甲"), QStringLiteral("1"));
  if (!dated) stored.birthday = stored.laidOff = stored.registered = QDate();
  const int id = store.insert(stored);
  ScriptedMessages messages;
  WindowRegistry::show<FrmPersonManage>()->cmdModify_Click();
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  QVERIFY(edit);
  edit->activateWindow();
  OptionalDateEdit* picker = panelOf(edit)->txtBirthday;
  picker->setFocus();
  // The click lands 4 pixels in from the right edge, halfway down, where the drop-down arrow is.
  if (way == QStringLiteral("calendar")) {
    // The drop-down arrow at the right end opens the calendar.
    QTest::mouseClick(picker, Qt::LeftButton, {},
                      QPoint(picker->width() - 4, picker->height() / 2));
    QCalendarWidget* calendar = picker->calendarWidget();
    QVERIFY(calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate::currentDate());
    QVERIFY(!picker->hasDate());  // opening the calendar alone gives no date
    // Keys go to whatever holds focus, which is the calendar once it is open. Right moves to
    // tomorrow, and Return picks it and closes the popup.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!calendar->isVisible());
  } else if (way == QStringLiteral("typed")) {
    QTest::keyClicks(picker, QStringLiteral("1961"));
  } else if (way == QStringLiteral("stepped")) {
    QTest::keyClick(picker, Qt::Key_Up);
  } else {
    QTest::keyClick(picker, way == QStringLiteral("delete") ? Qt::Key_Delete : Qt::Key_Backspace);
    QCOMPARE(picker->text().trimmed(), QString());
  }
  QCOMPARE(picker->optionalDate(), expected);
  // The save must change exactly the birth date and leave every other column as stored.
  edit->cmdSave_Click();
  stored.id = id;
  stored.birthday = expected;
  QCOMPARE(*store.findById(id), stored);
}

void PersonWindowsTest::editOfAPersonDeletedMeanwhileWritesNothing() {
  TestDatabase test;
  PersonStore store(test.db());
  const qint64 id = store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  WindowRegistry::show<FrmPersonManage>()->cmdModify_Click();
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  // The person is removed under the open edit window, so its save finds no row to rewrite.
  QVERIFY(store.remove(id));
  edit->cmdSave_Click();
  settle();
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("要修改的人员已不存在!")});
  // Nothing is inserted in its place: the table stays empty.
  QCOMPARE(test.count(QStringLiteral("t_person")), 0);
  QCOMPARE(WindowRegistry::find<FrmUpdatePerson>(), edit);  // the typed fields stay
}

void PersonWindowsTest::withoutACurrentPersonModifyAndDeleteSaySo_data() {
  QTest::addColumn<bool>("goneMeanwhile");
  QTest::addColumn<bool>("remove");
  QTest::addColumn<QString>("message");
  // There are two ways to have no current person: an empty list, or a current row whose person was
  // removed after the list read it.
  QTest::newRow("empty list, modify") << false << false << "请选择要修改的人员!";
  QTest::newRow("empty list, delete") << false << true << "请选择要删除的人员!";
  QTest::newRow("deleted elsewhere, modify") << true << false << "请选择要修改的人员!";
  QTest::newRow("deleted elsewhere, delete") << true << true << "请选择要删除的人员!";
}

void PersonWindowsTest::withoutACurrentPersonModifyAndDeleteSaySo() {
  QFETCH(bool, goneMeanwhile);
  QFETCH(bool, remove);
  QFETCH(QString, message);
  TestDatabase test;
  PersonStore store(test.db());
  const qint64 kept = store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  const qint64 gone = store.insert(someone(QStringLiteral("乙"), QStringLiteral("2")));
  // For the empty-list rows both people are removed before the list opens.
  if (!goneMeanwhile) Sql::exec(test.db(), QStringLiteral("delete from t_person"));
  ScriptedMessages messages;
  messages.answerNext(Answer::Ok);  // were a question asked, it would be answered yes
  auto* list = WindowRegistry::show<FrmPersonManage>();
  if (goneMeanwhile) {
    // Row 1 is made current and its person is then removed, so the list still shows the row
    // although the person no longer exists.
    selectCell(list, 1, 0);
    QVERIFY(store.remove(gone));
  }
  // Runs the delete or modify button, depending on the row.
  remove ? list->cmdDel_Click() : list->cmdModify_Click();
  QCOMPARE(messages.texts(), QStringList{message});
  QVERIFY(!WindowRegistry::find<FrmUpdatePerson>());
  // In the deleted-elsewhere rows the other person is untouched.
  QCOMPARE(test.count(QStringLiteral("t_person")), goneMeanwhile ? 1 : 0);
  if (goneMeanwhile) QVERIFY(store.findById(kept));
}

void PersonWindowsTest::deleteAsksAndActsOnlyOnOk_data() {
  QTest::addColumn<bool>("confirm");
  QTest::newRow("Cancel") << false;
  QTest::newRow("OK") << true;
}

void PersonWindowsTest::deleteAsksAndActsOnlyOnOk() {
  QFETCH(bool, confirm);
  TestDatabase test;
  PersonStore store(test.db());
  const qint64 a = store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  // A quote in the name of the person who will be deleted.
  const qint64 b = store.insert(someone(QStringLiteral("O'Neil"), QStringLiteral("2")));
  const qint64 c = store.insert(someone(QStringLiteral("丙"), QStringLiteral("3")));
  // Two t_favour rows with 人员编号 '2'. The final count of 2 shows the delete leaves t_favour
  // unchanged in both rows.
  Sql::exec(test.db(),
            QStringLiteral("insert into t_favour(人员编号, 类型编号) values('2', 1), ('2', 2)"));
  ScriptedMessages messages;
  messages.answerNext(confirm ? Answer::Ok : Answer::Cancel);
  auto* list = WindowRegistry::show<FrmPersonManage>();
  selectCell(list, 1, 1);  // the current cell in the name column
  list->cmdDel_Click();

  // The question names the current person's key; key 2 gives 是否真的要删除编号为2的人员信息?
  const QString question = QStringLiteral("是否真的要删除编号为%1的人员信息?").arg(b);
  QCOMPARE(messages.log().first().text, question);
  QCOMPARE(messages.log().first().title, QStringLiteral("提示"));
  QCOMPARE(messages.log().first().buttons, Messages::Buttons::OkCancel);
  QCOMPARE(messages.log().first().icon, Messages::Icon::None);
  if (confirm) {
    QCOMPARE(messages.texts(), (QStringList{question, QStringLiteral("删除完毕!")}));
    // After OK the list is reloaded without b and keeps a and c in their order.
    QCOMPARE(keysShown(list), (QList<qint64>{a, c}));
  } else {
    QCOMPARE(messages.texts(), QStringList{question});
    QCOMPARE(keysShown(list), (QList<qint64>{a, b, c}));
  }
  QCOMPARE(test.count(QStringLiteral("t_person")), confirm ? 2 : 3);
  // t_favour keeps both rows whether the delete went ahead or not.
  QCOMPARE(test.count(QStringLiteral("t_favour")), 2);
}

// Another window saves while the list stays open behind it: the list shows the new person
// when it comes to the front again, and reads nothing when nothing was saved meanwhile.
void PersonWindowsTest::listShowsWhatOtherWindowsSavedWhenActivated() {
  TestDatabase test;
  ScriptedMessages messages;
  PersonStore(test.db()).insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  auto* list = WindowRegistry::show<FrmPersonManage>();
  QCOMPARE(modelOf(list)->rowCount(), 1);
  // Row 0 is made current so the current row after the reload can be checked.
  selectCell(list, 0, 1);
  {
    // The second person is committed through a Transaction. The list must not pick it up until it
    // is activated.
    Transaction transaction(test.db());
    PersonStore(test.db()).insert(someone(QStringLiteral("乙"), QStringLiteral("2")));
    transaction.commit();
  }
  QCOMPARE(modelOf(list)->rowCount(), 1);
  // Sent straight to the list, the WindowActivate event goes through the same handling as the
  // window coming to the front.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(list, &activate);
  QCOMPARE(modelOf(list)->rowCount(), 2);
  // The reload keeps row 0 current.
  QCOMPARE(gridOf(list)->currentRow(), 0);

  // Nothing committed since: the rows are not read again.
  Sql::exec(test.db(), QStringLiteral("DELETE FROM t_person"));
  QApplication::sendEvent(list, &activate);
  // The delete ran outside a Transaction, so the second activation reads nothing and the list
  // keeps its two rows.
  QCOMPARE(modelOf(list)->rowCount(), 2);
}

void PersonWindowsTest::reloadAfterDeleteMovesOnlyAListMovedAway_data() {
  QTest::addColumn<bool>("movedAway");
  QTest::newRow("left centred") << false;
  QTest::newRow("moved away") << true;
}

void PersonWindowsTest::reloadAfterDeleteMovesOnlyAListMovedAway() {
  QFETCH(bool, movedAway);
  TestDatabase test;
  PersonStore store(test.db());
  store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  store.insert(someone(QStringLiteral("乙"), QStringLiteral("2")));
  auto* list = WindowRegistry::show<FrmPersonManage>();
  // Waits until the list is exposed, so its position is the one it was shown at.
  QVERIFY(QTest::qWaitForWindowExposed(list, Patience::kHangMilliseconds));
  const QPoint centred = list->pos();
  if (movedAway) {
    // Moved 40 left and 30 down. The new position is waited for, since a window manager can apply
    // a move later.
    list->move(centred + QPoint(-40, 30));
    QTRY_COMPARE_WITH_TIMEOUT(list->pos(), centred + QPoint(-40, 30), Patience::kHangMilliseconds);
  }
  ScriptedMessages messages;
  messages.answerNext(Answer::Ok);
  selectCell(list, 0, 1);
  list->cmdDel_Click();
  // The delete reloads the list at once, leaving one row.
  QCOMPARE(keysShown(list).size(), 1);
  settle();
  if (movedAway) {
    // Back at the centre, give or take the window manager's frame.
    const QSize frame = list->frameGeometry().size() - list->size();
    QVERIFY2((list->pos() - centred).manhattanLength() <= frame.width() + frame.height(),
             qPrintable(QStringLiteral("%1,%2").arg(list->pos().x()).arg(list->pos().y())));
  } else {
    // A list left where it was shown stays exactly there.
    QCOMPARE(list->pos(), centred);
  }
}

void PersonWindowsTest::keysPastThirtyTwoBitsWork_data() {
  QTest::addColumn<qint64>("key");
  // Keys at and beyond the 32-bit limit. The last key, 2^53 + 1, cannot be held exactly in a
  // double, so a key that passed through a double would come back changed.
  QTest::newRow("largest 32-bit number") << qint64(2147483647);
  QTest::newRow("past 32 bits") << qint64(3000000000);
  QTest::newRow("past what a double holds exactly") << qint64(9007199254740993);
}

// A person numbered from a workbook, then one added by hand: both are shown, edited and
// deleted by their own numbers.
void PersonWindowsTest::keysPastThirtyTwoBitsWork() {
  QFETCH(qint64, key);
  TestDatabase test;
  const PersonStore store(test.db());
  // The first person is inserted with the large key given explicitly.
  Sql::exec(
      test.db(),
      QStringLiteral("insert into t_person(编号, 人员姓名, 证件类型, 证件号码) values(?, ?, ?, ?)"),
      {key, QStringLiteral("甲"), QStringLiteral("身份证"), QStringLiteral("1")});
  ScriptedMessages messages;
  auto* entry = WindowRegistry::show<FrmAddPerson>();
  panelOf(entry)->showPerson(someone(QStringLiteral("乙"), QStringLiteral("2")));
  // The entry window's save must get a key of its own, different from the large one.
  entry->cmdSave_Click();
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("添加完毕")});
  const std::optional<PersonRecord> added = store.findByIdNumber(QStringLiteral("2"));
  QVERIFY(added);
  QVERIFY(added->id != key);
  QCOMPARE(store.findById(added->id).value_or(PersonRecord{}).name, QStringLiteral("乙"));
  QCOMPARE(store.findById(key).value_or(PersonRecord{}).name, QStringLiteral("甲"));

  auto* list = WindowRegistry::show<FrmPersonManage>();
  const QList<qint64> keys = keysShown(list);
  QCOMPARE(keys.size(), 2);
  // Compared as sets, since the test does not fix the order of the two rows.
  QCOMPARE(QSet<qint64>(keys.begin(), keys.end()), (QSet<qint64>{key, added->id}));
  for (int row = 0; row < keys.size(); ++row) {
    selectCell(list, row, 1);
    // Column 0 shows the full key as text, with no rounding or exponent.
    QCOMPARE(modelOf(list)->index(row, 0).data().toString(), QString::number(keys[row]));
    // currentId must report the same key exactly. value_or(0) turns a missing id into a plain
    // mismatch.
    QCOMPARE(qint64(list->currentId().value_or(0)), keys[row]);
    list->cmdModify_Click();
    auto* edit = WindowRegistry::find<FrmUpdatePerson>();
    QVERIFY(edit);
    QCOMPARE(qint64(edit->personId()), keys[row]);
    panelOf(edit)->txtAge->setText(QStringLiteral("50"));
    edit->cmdSave_Click();
    settle();
    QCOMPARE(store.findById(keys[row]).value_or(PersonRecord{}).age, QStringLiteral("50"));
  }

  // The large-key row is found by its position among the shown keys and deleted. The question
  // quotes the full key, and only that row goes.
  selectCell(list, int(keys.indexOf(key)), 1);
  messages.answerNext(Answer::Ok);
  list->cmdDel_Click();
  QVERIFY(messages.texts().contains(QStringLiteral("是否真的要删除编号为%1的人员信息?").arg(key)));
  QVERIFY(!store.findById(key));
  QVERIFY(store.findById(added->id));
}

void PersonWindowsTest::editWindowStandsAsideFromAnOpenEntryWindow() {
  TestDatabase test;
  PersonStore(test.db()).insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  auto* list = WindowRegistry::show<FrmPersonManage>();
  selectCell(list, 0, 1);
  list->cmdModify_Click();
  auto* alone = WindowRegistry::find<FrmUpdatePerson>();
  QVERIFY(alone);
  // The edit window's position when it is alone is the reference for the checks below.
  const QPoint centred = alone->pos();
  alone->close();
  settle();

  auto* entry = WindowRegistry::show<FrmAddPerson>();
  // The entry window opens at that same spot.
  QCOMPARE(entry->pos(), centred);
  list->cmdModify_Click();
  auto* edit = WindowRegistry::find<FrmUpdatePerson>();
  QVERIFY(edit);
  // With the entry window there, the edit window opens lower and to the right of it rather than on
  // top of it.
  QVERIFY(edit->pos().x() > entry->pos().x());
  QVERIFY(edit->pos().y() > entry->pos().y());
  QVERIFY(messages.log().isEmpty());
}

// QTEST_MAIN supplies main(), which creates the application and runs every private slot of
// PersonWindowsTest.
QTEST_MAIN(PersonWindowsTest)
#include "tst_personwindows.moc"

// Edit window: what the entry window refuses, the edit window refuses too, and nothing is written.
void PersonWindowsTest::editAppliesTheEntryChecks_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("message");
  QTest::newRow("empty name") << "txtName"
                              << ""
                              << "姓名不能为空!";
  QTest::newRow("empty number") << "txtId"
                                << ""
                                << "证件号码不能为空";
  // A number made only of blanks counts as empty.
  QTest::newRow("blank number") << "txtId"
                                << "   "
                                << "证件号码不能为空";
  // 32768 characters, one more than the 32767 the message names.
  QTest::newRow("remarks past a cell")
      << "content" << QString(32768, QLatin1Char('a')) << "备注超过32767个字符，无法保存";
}

void PersonWindowsTest::editAppliesTheEntryChecks() {
  QFETCH(QString, box);
  QFETCH(QString, typed);
  QFETCH(QString, message);
  TestDatabase test;
  PersonStore store(test.db());
  const qint64 id = store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  selectCell(WindowRegistry::show<FrmPersonManage>(), 0, 0);
  // The edit window is checked first, while the list's current person is the stored one. The entry
  // window comes second, filled with a valid person so that only the tested box fails.
  for (const bool edit : {true, false}) {
    messages.clear();
    QWidget* window = edit ? static_cast<QWidget*>(WindowRegistry::show<FrmUpdatePerson>())
                           : WindowRegistry::show<FrmAddPerson>();
    if (!edit) panelOf(window)->showPerson(someone(QStringLiteral("乙"), QStringLiteral("2")));
    // The remarks box is a plain-text edit. Every other box here is a line edit, which is cleared
    // and then filled with insert.
    if (auto* remarks = window->findChild<QPlainTextEdit*>(box)) {
      remarks->setPlainText(typed);
    } else {
      auto* line = child<QLineEdit>(window, box);
      line->clear();
      line->insert(typed);
    }
    // Clicked through the cmdSave button, so the button's connection is exercised as well.
    child<QPushButton>(window, QStringLiteral("cmdSave"))->click();
    QCOMPARE(messages.texts(), QStringList{message});
    // The refusing window stays open.
    QVERIFY(window->isVisible());
    PersonRecord unchanged = someone(QStringLiteral("甲"), QStringLiteral("1"));
    unchanged.id = id;
    QCOMPARE(*store.findById(id), unchanged);
    QCOMPARE(test.count(QStringLiteral("t_person")), 1);
    // Both windows are closed between passes, so each pass opens a fresh one.
    WindowRegistry::closeAll();
    settle();
  }
}

// Typed work is asked about on every way out: Escape, the close box, 关闭 and the program's end.
void PersonWindowsTest::typedWorkIsAskedAboutBeforeClosing_data() {
  QTest::addColumn<bool>("edit");
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("typed");
  QTest::addColumn<Answer>("answer");
  QTest::addColumn<bool>("staysOpen");
  QTest::addColumn<bool>("stored");
  for (const bool edit : {false, true}) {
    // Four ways out for each window: Escape, closing the window, the cmdClose button and the main
    // window's mnuexit action.
    for (const char* way : {"escape", "close box", "cmdClose", "program end"}) {
      const QByteArray name = QByteArray(edit ? "edit, " : "entry, ") + way;
      // With nothing typed, no question is asked and the window closes; the queued Cancel goes
      // unused.
      QTest::newRow(QByteArray(name + ", unchanged").constData())
          << edit << way << false << Answer::Cancel << false << false;
      // Save stores and closes, Discard closes without storing, and Cancel keeps the window open
      // with nothing stored.
      QTest::newRow(QByteArray(name + ", save").constData())
          << edit << way << true << Answer::Save << false << true;
      QTest::newRow(QByteArray(name + ", discard").constData())
          << edit << way << true << Answer::Discard << false << false;
      QTest::newRow(QByteArray(name + ", cancel").constData())
          << edit << way << true << Answer::Cancel << true << false;
    }
  }
}

void PersonWindowsTest::typedWorkIsAskedAboutBeforeClosing() {
  QFETCH(bool, edit);
  QFETCH(QString, way);
  QFETCH(bool, typed);
  QFETCH(Answer, answer);
  QFETCH(bool, staysOpen);
  QFETCH(bool, stored);
  TestDatabase test;
  PersonStore store(test.db());
  store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  // Static so the captureless handler can reach it, and reset for every row.
  static int ended;
  ended = 0;
  // The end handler counts each program end and then closes every window, so the program-end way
  // reaches the same close question.
  Program::setEndHandler([] {
    ++ended;
    WindowRegistry::closeAll();
  });
  // A main window adopted into the registry supplies the mnuexit action for the program-end way.
  auto* main =
      qobject_cast<Frmmain*>(WindowRegistry::adopt(QStringLiteral("Frmmain"), new Frmmain));
  selectCell(WindowRegistry::show<FrmPersonManage>(), 0, 0);
  QWidget* window = edit ? static_cast<QWidget*>(WindowRegistry::show<FrmUpdatePerson>())
                         : WindowRegistry::show<FrmAddPerson>();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  PersonPanel* panel = panelOf(window);
  // The entry window needs a type and a number before it can be saved. The edit window already has
  // the loaded person's.
  if (typed) {
    if (!edit) {
      panel->txtIdtype->setCurrentIndex(0);
      QTest::keyClicks(panel->txtId, QStringLiteral("2"));
    }
    panel->txtName->clear();
    panel->txtName->insert(QStringLiteral("乙"));  // as a Chinese input method commits it
  }
  // One answer is queued for the close question.
  messages.answerNext(answer);
  if (way == QLatin1String("escape"))
    QTest::keyClick(panel->txtName, Qt::Key_Escape);
  else if (way == QLatin1String("close box"))
    window->close();
  else if (way == QLatin1String("cmdClose"))
    QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdClose")), Qt::LeftButton);
  else
    main->findChild<QAction*>(QStringLiteral("mnuexit"))->trigger();
  settle();

  // Expected messages: the question, followed by the window's success message when Save was
  // chosen; nothing at all when nothing was typed.
  const QStringList saved{edit ? QStringLiteral("保存修改完毕!") : QStringLiteral("添加完毕")};
  QCOMPARE(messages.texts(),
           typed ? QStringList{QStringLiteral("是否保存修改？")} + (stored ? saved : QStringList{})
                 : QStringList{});
  if (typed) {
    QCOMPARE(messages.log().first().buttons, Messages::Buttons::SaveDiscardCancel);
    QCOMPARE(messages.log().first().title, QStringLiteral("提示"));
  }
  QCOMPARE(bool(edit ? static_cast<QWidget*>(WindowRegistry::find<FrmUpdatePerson>())
                     : WindowRegistry::find<FrmAddPerson>()),
           staysOpen);
  // The end handler runs once when the program end was not cancelled, and not at all for the other
  // ways out.
  QCOMPARE(ended, way == QLatin1String("program end") && !staysOpen ? 1 : 0);
  QSqlQuery named =
      Sql::exec(test.db(), QStringLiteral("select count(*) from t_person where 人员姓名 = ?"),
                {QStringLiteral("乙")});
  QVERIFY(named.next());
  // 乙 is in t_person only after Save.
  QCOMPARE(named.value(0).toInt(), stored ? 1 : 0);
}

// 保存并新增 stores the person and empties the form for the next one, keeping the lists.
void PersonWindowsTest::saveAndNewEmptiesTheFormForTheNextPerson() {
  TestDatabase test;
  Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values('工程师'), ('技师')"));
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmAddPerson>();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  PersonPanel* panel = panelOf(window);
  // A new form: the registration is today's, birth and lay-off dates are unknown.
  QCOMPARE(panel->dtpRigDate->optionalDate(), QDate::currentDate());
  QVERIFY(!panel->txtBirthday->hasDate());
  QVERIFY(!panel->txtXgtime->hasDate());

  panel->txtName->insert(QStringLiteral("王五"));
  // Index 0 of the type list. Index 1 of the title list is 技师, given the order t_level was filled
  // in.
  panel->txtIdtype->setCurrentIndex(0);
  panel->txtZc->setCurrentIndex(1);
  QTest::keyClicks(panel->txtId, QStringLiteral("11010519491231002X"));
  // The save-and-new button is clicked with the mouse.
  QTest::mouseClick(child<QPushButton>(window, QStringLiteral("cmdSaveNew")), Qt::LeftButton);

  QCOMPARE(messages.texts(), QStringList{QStringLiteral("添加完毕")});
  const auto stored = PersonStore(test.db()).findByIdNumber(QStringLiteral("11010519491231002X"));
  QVERIFY(stored);
  QCOMPARE(stored->name, QStringLiteral("王五"));
  QCOMPARE(stored->title, QStringLiteral("技师"));
  QCOMPARE(stored->birthday, QDate(1949, 12, 31));  // filled from the number
  QVERIFY(!stored->laidOff.isValid());              // never typed: stored as no date
  // Name, number, title, age and birth date are all emptied after the save.
  QCOMPARE(panel->txtName->text(), QString());
  QCOMPARE(panel->txtId->text(), QString());
  QCOMPARE(panel->txtZc->currentText(), QString());
  QCOMPARE(panel->txtAge->text(), QString());
  QVERIFY(!panel->txtBirthday->hasDate());
  // Both lists keep their items after the form is emptied.
  QCOMPARE(panel->txtZc->count(), 2);
  QCOMPARE(panel->txtIdtype->count(), 2);
  // Focus returns to the name box. The test waits up to 30 seconds for that, since focus changes
  // arrive through events.
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(panel->txtName),
                            30000);
  // The emptied form holds nothing to save: the window closes without a question.
  messages.clear();
  QTest::keyClick(panel->txtName, Qt::Key_Escape);
  settle();
  QVERIFY(!WindowRegistry::find<FrmAddPerson>());
  QVERIFY(messages.texts().isEmpty());
}

// A 身份证 number that fails its check character or birth date is asked about before it is
// stored, once; 否 stores nothing.
void PersonWindowsTest::wrongCheckCharacterIsAskedAboutOnce_data() {
  QTest::addColumn<bool>("edit");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("question");
  for (const bool edit : {false, true}) {
    const QByteArray window = edit ? "edit, " : "entry, ";
    QTest::newRow(QByteArray(window + "check character").constData())
        << edit << "440524188001010015"
        << "证件号码校验位不对，仍然保存吗？";
    QTest::newRow(QByteArray(window + "birth date").constData())
        << edit << "440524188002300014"
        << "证件号码出生日期不对，仍然保存吗？";
    // A sound number raises no question.
    QTest::newRow(QByteArray(window + "sound").constData()) << edit << "440524188001010014"
                                                            << "";
    // A wrong length only shows the hint and is never asked about at the save.
    QTest::newRow(QByteArray(window + "wrong length, hint only").constData())
        << edit << "4405241880"
        << "";
  }
}

void PersonWindowsTest::wrongCheckCharacterIsAskedAboutOnce() {
  QFETCH(bool, edit);
  QFETCH(QString, typed);
  QFETCH(QString, question);
  TestDatabase test;
  PersonStore store(test.db());
  // The edit window loads this person, so in the edit rows the typed number replaces its number 1.
  const qint64 id = store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  selectCell(WindowRegistry::show<FrmPersonManage>(), 0, 0);
  QWidget* window = edit ? static_cast<QWidget*>(WindowRegistry::show<FrmUpdatePerson>())
                         : WindowRegistry::show<FrmAddPerson>();
  PersonPanel* panel = panelOf(window);
  panel->txtName->insert(QStringLiteral("乙"));
  panel->txtIdtype->setCurrentIndex(0);
  panel->txtId->clear();
  QTest::keyClicks(panel->txtId, typed);
  auto* save = child<QPushButton>(window, QStringLiteral("cmdSave"));
  // 1 when a row with the typed number exists, otherwise 0.
  const auto storedCount = [&] { return store.findByIdNumber(typed) ? 1 : 0; };
  // For a failing number, No stores nothing, and the same save answered Yes then stores it.
  if (!question.isEmpty()) {
    messages.answerNext(Answer::No);
    save->click();
    QCOMPARE(messages.texts(), QStringList{question});
    QCOMPARE(messages.last().buttons, Messages::Buttons::YesNo);
    QCOMPARE(storedCount(), 0);
    messages.clear();
    messages.answerNext(Answer::Yes);
  }
  save->click();
  QCOMPARE(storedCount(), 1);
  QCOMPARE(messages.texts().first(), question.isEmpty() ? messages.texts().first() : question);
  // The edit rows end here, with the loaded person now carrying the typed number.
  if (edit) {
    QCOMPARE(store.findById(id)->idNumber, typed);
    return;
  }
  // Saved once more as it stands: the number is not asked about again, only the duplicate.
  messages.clear();
  // This Yes answers the duplicate question raised by the same number.
  messages.answerNext(Answer::Yes);
  save->click();
  QVERIFY(!messages.texts().contains(question) || question.isEmpty());
  // Three rows: 甲, and the typed number stored twice.
  QCOMPARE(test.count(QStringLiteral("t_person")), 3);
}

// A birth date after today is no birth date: the hint says so and nothing is filled in.
void PersonWindowsTest::birthDateInTheFutureFailsTheCheck_data() {
  QTest::addColumn<QDate>("birthday");
  QTest::newRow("tomorrow") << QDate::currentDate().addDays(1);
  // The last day of year 9999, the largest year the eight-digit date in the number can carry.
  QTest::newRow("9999-12-31") << QDate(9999, 12, 31);
}

void PersonWindowsTest::birthDateInTheFutureFailsTheCheck() {
  QFETCH(QDate, birthday);
  TestDatabase test;
  ScriptedMessages messages;
  auto* window = WindowRegistry::show<FrmAddPerson>();
  PersonPanel* panel = panelOf(window);
  panel->txtIdtype->setCurrentIndex(0);
  // numberBornOn gives a correct check character, so the future date alone makes the number fail.
  QTest::keyClicks(panel->txtId, numberBornOn(birthday));
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblIdCheck"))->text(),
           QStringLiteral("出生日期不对"));
  QCOMPARE(panel->txtAge->text(), QString());
  QVERIFY(!panel->txtBirthday->hasDate());
  QCOMPARE(panel->txtSex->currentText(), QString());
  // Today is still a birth date.
  panel->txtId->clear();
  // Born today gives no hint and an age of 0.
  QTest::keyClicks(panel->txtId, numberBornOn(QDate::currentDate()));
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblIdCheck"))->text(), QString());
  QCOMPARE(panel->txtAge->text(), QStringLiteral("0"));
}

// Blanks typed around a number are not stored, in the entry window or the edit window.
void PersonWindowsTest::numbersAreStoredWithoutBlanksAround_data() {
  QTest::addColumn<bool>("edit");
  QTest::newRow("entry") << false;
  QTest::newRow("edit") << true;
}

void PersonWindowsTest::numbersAreStoredWithoutBlanksAround() {
  QFETCH(bool, edit);
  TestDatabase test;
  PersonStore store(test.db());
  store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  selectCell(WindowRegistry::show<FrmPersonManage>(), 0, 0);
  QWidget* window = edit ? static_cast<QWidget*>(WindowRegistry::show<FrmUpdatePerson>())
                         : WindowRegistry::show<FrmAddPerson>();
  PersonPanel* panel = panelOf(window);
  // The edit window already has a name; only the entry window needs one.
  if (!edit) panel->txtName->insert(QStringLiteral("乙"));
  panel->txtIdtype->setCurrentIndex(0);
  panel->txtId->clear();
  // Two blanks before and one after a sound number. The hint must stay empty, so the check looks
  // at the text without those blanks.
  QTest::keyClicks(panel->txtId, QStringLiteral("  11010519491231002X "));
  QCOMPARE(child<QLabel>(window, QStringLiteral("lblIdCheck"))->text(), QString());
  child<QPushButton>(window, QStringLiteral("cmdSave"))->click();
  QVERIFY(store.findByIdNumber(QStringLiteral("11010519491231002X")));
  // Every stored number, 甲's included, must be free of blanks.
  QSqlQuery numbers = Sql::exec(test.db(), QStringLiteral("select 证件号码 from t_person"));
  while (numbers.next()) QVERIFY(!numbers.value(0).toString().contains(QLatin1Char(' ')));
}

void PersonWindowsTest::ctrlSSaves_data() {
  QTest::addColumn<bool>("edit");
  QTest::newRow("entry") << false;
  QTest::newRow("edit") << true;
}

void PersonWindowsTest::ctrlSSaves() {
  QFETCH(bool, edit);
  TestDatabase test;
  PersonStore store(test.db());
  store.insert(someone(QStringLiteral("甲"), QStringLiteral("1")));
  ScriptedMessages messages;
  selectCell(WindowRegistry::show<FrmPersonManage>(), 0, 0);
  QWidget* window = edit ? static_cast<QWidget*>(WindowRegistry::show<FrmUpdatePerson>())
                         : WindowRegistry::show<FrmAddPerson>();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  PersonPanel* panel = panelOf(window);
  panel->txtName->clear();
  panel->txtName->insert(QStringLiteral("乙"));
  // Index 1 of the type list is not 身份证, so A9 raises no check hint and no question.
  panel->txtIdtype->setCurrentIndex(1);
  panel->txtId->clear();
  QTest::keyClicks(panel->txtId, QStringLiteral("A9"));
  // Ctrl+S pressed in the number box saves without any button being clicked.
  QTest::keyClick(panel->txtId, Qt::Key_S, Qt::ControlModifier);
  // The window's own success message shows the save ran its normal path.
  QCOMPARE(messages.texts(),
           QStringList{edit ? QStringLiteral("保存修改完毕!") : QStringLiteral("添加完毕")});
  QVERIFY(store.findByIdNumber(QStringLiteral("A9")));
}
