#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QImage>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/WindowRegistry.h"
#include "statistics/FrmStatistics.h"
#include "statistics/StatisticsDialogs.h"
#include "statistics/StatisticsFixture.h"
#include "statistics/StatisticsQuery.h"
#include "statistics/StatisticsWindows.h"
#include "support/TestDatabase.h"

Q_DECLARE_METATYPE(Grouping)

class StatisticsWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void chartMatchesTheTable_data();
  void chartMatchesTheTable();
  void countsTheChosenDays();
  void printsAndExports_data();
  void printsAndExports();
};

namespace {

FrmStatistics* openWindow() {
  return qobject_cast<FrmStatistics*>(WindowRegistry::show(QStringLiteral("FrmStatistics")));
}

// The grid's lines as "label persons issued", totals included.
QStringList gridLines(FrmStatistics* window) {
  const QAbstractItemModel* model =
      window->findChild<QTableView*>(QStringLiteral("DataGrid1"))->model();
  QStringList lines;
  for (int r = 0; r < model->rowCount(); ++r)
    lines << QStringLiteral("%1 %2 %3")
                 .arg(model->index(r, 0).data().toString(), model->index(r, 1).data().toString(),
                      model->index(r, 2).data().toString());
  return lines;
}

}  // namespace

void StatisticsWindowTest::initTestCase() {
  registerStatisticsWindows();
}

void StatisticsWindowTest::cleanup() {
  WindowRegistry::closeAll();
  StatisticsDialogs::setFileChooser({});
  StatisticsDialogs::setPrinterChooser({});
}

void StatisticsWindowTest::chartMatchesTheTable_data() {
  QTest::addColumn<Grouping>("grouping");
  for (Grouping grouping : Groupings::all())
    QTest::newRow(qPrintable(Groupings::key(grouping))) << grouping;
}

// Whatever the grouping, the chart draws exactly the groups of the table.
void StatisticsWindowTest::chartMatchesTheTable() {
  QFETCH(Grouping, grouping);
  TestDatabase database;
  StatisticsFixture::fill(database.db(), true);
  FrmStatistics* window = openWindow();
  auto* box = window->findChild<QComboBox*>(QStringLiteral("cboGrouping"));
  box->setCurrentIndex(static_cast<int>(Groupings::all().indexOf(grouping)));
  QCOMPARE(window->grouping(), grouping);

  const StatisticsTable expected = StatisticsQuery(database.db()).count(grouping);
  QCOMPARE(gridLines(window), StatisticsFixture::lines(expected));
  QCOMPARE(window->table().rows, expected.rows);

  QChart* chart = window->chart();
  QVERIFY(chart);
  QCOMPARE(chart->series().size(), 1);
  QStringList labels;
  QList<qreal> persons, issued;
  for (const StatisticsRow& row : expected.rows) {
    labels << row.label;
    persons << static_cast<qreal>(row.persons);
    issued << static_cast<qreal>(row.issued);
  }
  if (Groupings::isWhole(grouping)) {
    auto* pie = qobject_cast<QPieSeries*>(chart->series().constFirst());
    QVERIFY(pie);
    QStringList sliceLabels;
    QList<qreal> values;
    for (QPieSlice* slice : pie->slices()) {
      sliceLabels << slice->label().section(QLatin1Char(' '), 0, 0);
      values << slice->value();
    }
    QCOMPARE(sliceLabels, labels);
    QCOMPARE(values, persons);
    QCOMPARE(pie->sum(), static_cast<qreal>(expected.totalPersons));
  } else {
    auto* bars = qobject_cast<QBarSeries*>(chart->series().constFirst());
    QVERIFY(bars);
    QCOMPARE(bars->barSets().size(), 2);
    auto values = [](QBarSet* set) {
      QList<qreal> list;
      for (int i = 0; i < set->count(); ++i) list << set->at(i);
      return list;
    };
    QCOMPARE(values(bars->barSets().at(0)), persons);
    QCOMPARE(values(bars->barSets().at(1)), issued);
    auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).constFirst());
    QVERIFY(axis);
    QCOMPARE(axis->categories(), labels);
  }
}

void StatisticsWindowTest::countsTheChosenDays() {
  TestDatabase database;
  StatisticsFixture::fill(database.db(), false);
  FrmStatistics* window = openWindow();
  window->findChild<QComboBox*>(QStringLiteral("cboGrouping"))
      ->setCurrentIndex(static_cast<int>(Groupings::all().indexOf(Grouping::District)));
  window->findChild<OptionalDateEdit*>(QStringLiteral("startDate"))
      ->setOptionalDate(QDate(2024, 1, 5));
  window->findChild<OptionalDateEdit*>(QStringLiteral("endDate"))
      ->setOptionalDate(QDate(2024, 2, 29));
  QCOMPARE(gridLines(window).constLast(), QStringLiteral("合计 8 5"));
  window->findChild<QPushButton*>(QStringLiteral("cmdCount"))->click();
  QCOMPARE(gridLines(window), (QStringList{"和平区 2 3", "沈河区 2 1", "合计 4 4"}));
}

void StatisticsWindowTest::printsAndExports_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("file");
  QTest::newRow("print to a file") << "cmdPrint"
                                   << "printed.pdf";
  QTest::newRow("PDF") << "cmdPdf"
                       << "statistics.pdf";
  QTest::newRow("PNG") << "cmdPng"
                       << "statistics.png";
}

// Each writes its file, and only that file, in the folder chosen.
void StatisticsWindowTest::printsAndExports() {
  QFETCH(QString, button);
  QFETCH(QString, file);
  TestDatabase database;
  StatisticsFixture::fill(database.db(), false);
  QTemporaryDir dir;
  const QString path = dir.filePath(file);
  StatisticsDialogs::setFileChooser([&](QWidget*, const QString& extension, const QString&) {
    return extension == QFileInfo(path).suffix() ? path : QString();
  });
  StatisticsDialogs::setPrinterChooser([&](QPrinter& printer, QWidget*) {
    printer.setOutputFileName(path);
    return true;
  });
  FrmStatistics* window = openWindow();
  ScriptedMessages messages;
  window->findChild<QPushButton*>(button)->click();
  QFile written(path);
  QVERIFY(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  if (file.endsWith(QLatin1String(".png"))) {
    QImage image;
    QVERIFY(image.loadFromData(bytes, "PNG"));
    QVERIFY(image.width() > 1000);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("已导出图片")});
  } else {
    QVERIFY(bytes.startsWith("%PDF"));
    QCOMPARE(
        bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
        1);
  }
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{file});
}

QTEST_MAIN(StatisticsWindowTest)
#include "tst_statisticswindow.moc"
