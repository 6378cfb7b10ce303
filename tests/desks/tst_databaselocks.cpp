#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "data/Database.h"
#include "data/SqlQuery.h"
#include "exporting/ExportDialogs.h"
#include "import/FrmExcel.h"
#include "reports/ReportDialogs.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"

namespace {

// What the other program on this machine sees of the database, through the sqlite3 shell: a
// process of its own, so it holds its own POSIX locks and, when it thinks it is the last one
// using the file, checkpoints and deletes the write-ahead log.
QString otherProgram(const QString& path, const QString& sql) {
  QProcess shell;
  shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
  if (!shell.waitForFinished(Patience::kHangMilliseconds) || shell.exitCode() != 0)
    qWarning() << "sqlite3:" << shell.readAllStandardError();
  return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

QStringList levels(const QSqlDatabase& db) {
  QStringList values;
  QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT 职称名称 FROM t_level ORDER BY 编号"));
  while (query.next()) values << query.value(0).toString();
  return values;
}

void addLevel(const QSqlDatabase& db, const QString& name) {
  Sql::exec(db, QStringLiteral("INSERT INTO t_level(职称名称) VALUES(?)"), {name});
}

// Waits until a file dialog lists the database, paints it (so icons and types are asked for)
// and lets its background reader finish before cancelling it.
void browseAndCancel(QFileDialog* dialog, const QString& folder) {
  dialog->setDirectory(folder);
  auto* model = dialog->findChild<QFileSystemModel*>();
  QVERIFY(model);
  QTRY_VERIFY_WITH_TIMEOUT(
      model->index(QDir(folder).filePath(QStringLiteral("Velmora.db"))).isValid(),
      Patience::kHangMilliseconds);
  const QModelIndex parent = model->index(folder);
  for (auto* view : dialog->findChildren<QAbstractItemView*>()) view->grab();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    for (int column = 0; column < model->columnCount(parent); ++column) {
      model->data(model->index(row, column, parent), Qt::DecorationRole);
      model->data(model->index(row, column, parent), Qt::DisplayRole);
    }
  }
  QTest::qWait(500);
  dialog->reject();
}

}  // namespace

// Nothing that shows files may open the database or its companions a second time: closing any
// descriptor of a file drops every lock this process holds on it, and another program then
// takes the write-ahead log from under the open connection.
class DatabaseLocksTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    if (TestDatabase::usingPostgres()) QSKIP("only a database file has locks to lose");
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
      QSKIP("the sqlite3 shell is not installed");
  }

  void writesSurviveBrowsing_data() {
    QTest::addColumn<QString>("widget");
    QTest::newRow("pdf file dialog") << "pdf";
    QTest::newRow("export file dialog") << "export";
    QTest::newRow("print dialog") << "print";
    QTest::newRow("import folder and file lists") << "import";
  }

  void writesSurviveBrowsing() {
    QFETCH(QString, widget);
    TestDatabase database;
    const QString path = database.location().path;
    const QString folder = QFileInfo(path).absolutePath();
    addLevel(database.db(), QStringLiteral("before"));
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    // Whatever goes wrong below, no dialog stays open.
    QTimer safety;
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
    });
    safety.start(30000);

    if (widget == QLatin1String("pdf") || widget == QLatin1String("export")) {
      QTimer::singleShot(0, [folder] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()),
                                 Patience::kHangMilliseconds);
        browseAndCancel(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()), folder);
      });
      if (widget == QLatin1String("pdf"))
        QVERIFY(ReportDialogs::choosePdfFile(nullptr).isEmpty());
      else
        QVERIFY(ExportDialogs::chooseFile(nullptr, QStringLiteral("名单")).isEmpty());
    } else if (widget == QLatin1String("print")) {
      QTimer::singleShot(0, [folder] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()),
                                 Patience::kHangMilliseconds);
        auto* dialog = QApplication::activeModalWidget();
        // The output file box completes names in the folder typed into it.
        for (auto* edit : dialog->findChildren<QLineEdit*>()) {
          if (!edit->isVisible()) continue;
          edit->setFocus();
          edit->selectAll();
          QTest::keyClicks(edit, folder + QStringLiteral("/Vel"));
        }
        QTest::qWait(1000);
        for (auto* model : dialog->findChildren<QFileSystemModel*>()) {
          const QModelIndex parent = model->index(folder);
          for (int row = 0; row < model->rowCount(parent); ++row)
            model->data(model->index(row, 0, parent), Qt::DecorationRole);
        }
        QTest::qWait(500);
        qobject_cast<QDialog*>(dialog)->reject();
      });
      QPrinter printer;
      printer.setOutputFileName(QDir(folder).filePath(QStringLiteral("report.pdf")));
      QVERIFY(!ReportDialogs::choosePrinter(printer, 3, nullptr));
    } else {
      FrmExcel window;
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window, Patience::kHangMilliseconds));
      window.grab();
      QTest::qWait(500);
      window.close();
    }
    QDir::setCurrent(previous);

    // Another program writes, then closes its connection; this program writes after it.
    QCOMPARE(otherProgram(path, QStringLiteral("INSERT INTO t_level(职称名称) VALUES('other');")),
             QString());
    addLevel(database.db(), QStringLiteral("after"));
    const QStringList expected = {QStringLiteral("before"), QStringLiteral("other"),
                                  QStringLiteral("after")};
    QCOMPARE(levels(database.db()), expected);
    QCOMPARE(otherProgram(path, QStringLiteral("SELECT 职称名称 FROM t_level ORDER BY 编号;"))
                 .split(QLatin1Char('\n')),
             expected);
  }
};

QTEST_MAIN(DatabaseLocksTest)
#include "tst_databaselocks.moc"
