/*
 * The tests drive FrmMigrate directly. A path is put in txtFile and checked, the report lands in
 * Text1, and cmdMigrate is enabled only when that check accepts the file. cmdMigrate_Click then
 * imports into the test's own TestDatabase, which is created before the window. ScriptedMessages
 * records every message shown and supplies scripted answers to questions.
 */
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "data/SqlQuery.h"
#include "import/Fixtures.h"
#include "migrate/FrmMigrate.h"
#include "shell/Messages.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"

using Messages::Answer;

// The program's own way in: the file is checked as it is chosen, and only a file without
// problems can be brought across, into a register without persons unless the clerk chose to
// delete them first.
class FrmMigrateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aSoundFileIsCheckedThenBroughtAcross();
  void aFileThatCannotComeAcrossSaysWhyAndCannotBeImported_data();
  void aFileThatCannotComeAcrossSaysWhyAndCannotBeImported();
  void personsPresentAreReplacedOnlyWhenTheClerkSaysSo();
  void enterChecksTheTypedFileThenImportsIt();
};

namespace {

// Bare fixture names resolve through Fixtures::path, while absolute paths such as the damaged file
// under the source directory pass unchanged. Calling txtFile_Change directly makes the check run
// at once, before any click.
void choose(FrmMigrate& window, const QString& fixture) {
  window.txtFile->setText(QDir::isAbsolutePath(fixture) ? fixture : Fixtures::path(fixture));
  window.txtFile_Change();
}

}  // namespace

void FrmMigrateTest::aSoundFileIsCheckedThenBroughtAcross() {
  TestDatabase database;
  FrmMigrate window;
  // Until a file has been checked, the import button is off.
  QVERIFY(!window.cmdMigrate->isEnabled());
  choose(window, QStringLiteral("register-jet4.mdb"));
  QVERIFY(window.Text1->toPlainText().contains(QStringLiteral("register-jet4.mdb：可导入")));
  QVERIFY(window.Text1->toPlainText().endsWith(QStringLiteral("；0 处问题")));
  QVERIFY(window.cmdMigrate->isEnabled());
  // chkReplace stays disabled while the register holds no persons, which the next line confirms
  // with a count of 0.
  QVERIFY(!window.chkReplace->isEnabled());
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);

  // ScriptedMessages is set up only now, so its log holds just what the import says: a single
  // message on success.
  ScriptedMessages messages;
  window.cmdMigrate_Click();
  QCOMPARE(messages.log().size(), 1);
  QVERIFY2(messages.last().text.contains(QStringLiteral("已导入 register-jet4.mdb：")),
           qPrintable(messages.last().text));
  QVERIFY(messages.last().text.contains(QStringLiteral("没有以明文写入")));
  QVERIFY(database.count(QStringLiteral("t_person")) > 0);
  // A successful import leaves exactly one row in t_log for its action.
  QCOMPARE(Sql::scalar(database.db(), QStringLiteral("SELECT COUNT(*) FROM t_log WHERE 操作 = ?"),
                       {QStringLiteral("导入旧版数据库")})
               .toInt(),
           1);
  // Checked again afterwards, the file now meets the persons it brought.
  QVERIFY(window.chkReplace->isEnabled());
}

void FrmMigrateTest::aFileThatCannotComeAcrossSaysWhyAndCannotBeImported_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QString>("said");
  QTest::newRow("not Access") << "not-access.mdb"
                              << "";
  QTest::newRow("truncated") << "truncated-jet4.mdb"
                             << "";
  QTest::newRow("another program's tables") << "foreign-jet4.mdb"
                                            << "不是它的数据库";
  QTest::newRow("problems in its rows") << "problems-jet4.mdb"
                                        << "处问题";
  // The reader crashes on it: read apart, it only says so.
  QTest::newRow("damaged pages") << TestPaths::sourceDir() +
                                        QStringLiteral("/tests/migrate/damaged/usage-map-jet4.mdb")
                                 << "已损坏，无法读取";
}

void FrmMigrateTest::aFileThatCannotComeAcrossSaysWhyAndCannotBeImported() {
  QFETCH(QString, fixture);
  QFETCH(QString, said);
  TestDatabase database;
  FrmMigrate window;
  choose(window, fixture);
  QVERIFY(!window.Text1->toPlainText().isEmpty());
  QVERIFY2(window.Text1->toPlainText().contains(said), qPrintable(window.Text1->toPlainText()));
  QVERIFY(!window.cmdMigrate->isEnabled());
  ScriptedMessages messages;
  // The slot is called even though the button is disabled; it refuses on its own with one message
  // and imports no persons.
  window.cmdMigrate_Click();
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("请先选择一个可以导入的旧版数据库")});
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
}

void FrmMigrateTest::personsPresentAreReplacedOnlyWhenTheClerkSaysSo() {
  TestDatabase database;
  // One person already present, number 9001, makes the file meet an existing register.
  Sql::exec(database.db(), QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES(9001, ?)"),
            {QStringLiteral("已有的人")});
  FrmMigrate window;
  choose(window, QStringLiteral("register-jet4.mdb"));
  QVERIFY(window.Text1->toPlainText().contains(QStringLiteral("数据库中已有 1 名人员")));
  QVERIFY(window.chkReplace->isEnabled());

  ScriptedMessages messages;
  // Without chkReplace ticked, the import is refused and the existing person stays.
  window.cmdMigrate_Click();
  QVERIFY(messages.last().text.startsWith(QStringLiteral("数据库中已有 1 名人员，未导入")));
  window.chkReplace->setChecked(true);
  messages.answerNext(Answer::Cancel);
  // With replacement chosen, an OkCancel question comes first; the scripted Cancel leaves the
  // count at 1.
  window.cmdMigrate_Click();
  QCOMPARE(messages.last().buttons, Messages::Buttons::OkCancel);
  QCOMPARE(database.count(QStringLiteral("t_person")), 1);

  messages.answerNext(Answer::Ok);
  // Answering Ok deletes the existing person, so number 9001 is gone, and brings in the file's
  // persons.
  window.cmdMigrate_Click();
  QVERIFY(messages.last().text.contains(QStringLiteral("已导入 register-jet4.mdb：")));
  QCOMPARE(Sql::scalar(database.db(), QStringLiteral("SELECT COUNT(*) FROM t_person WHERE 编号 = "
                                                     "9001"))
               .toInt(),
           0);
  QVERIFY(database.count(QStringLiteral("t_person")) > 0);
}

void FrmMigrateTest::enterChecksTheTypedFileThenImportsIt() {
  TestDatabase database;
  FrmMigrate window;
  // The window must be shown and active before the key clicks can reach its widgets.
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  window.txtFile->setFocus();
  QTest::keyClicks(window.txtFile, Fixtures::path(QStringLiteral("register-jet4.mdb")));
  ScriptedMessages messages;
  // Return in txtFile only checks the typed path, so no message appears yet.
  QTest::keyClick(window.txtFile, Qt::Key_Return);
  QVERIFY(window.Text1->toPlainText().endsWith(QStringLiteral("；0 处问题")));
  QVERIFY(messages.log().isEmpty());
  window.Text1->setFocus();
  // Return pressed in Text1 then starts the import, and its one message is the import result.
  QTest::keyClick(window.Text1, Qt::Key_Return);
  QCOMPARE(messages.log().size(), 1);
  QVERIFY(messages.last().text.contains(QStringLiteral("已导入 register-jet4.mdb：")));
}

QTEST_MAIN(FrmMigrateTest)
#include "tst_frm_migrate.moc"
