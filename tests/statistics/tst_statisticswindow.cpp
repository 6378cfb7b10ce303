/*
 * Opens the statistics window through the window registry on a test database, drives its grouping
 * box, date edits and buttons, and compares what it shows or writes with StatisticsQuery counts or
 * fixed expectations. File and printer dialogs are replaced by lambdas installed through
 * StatisticsDialogs, so printing and exporting run without a user. Cleanup closes every registered
 * window and clears both choosers after each test, so neither a window nor a chooser carries over
 * into the next test. The count axis test builds a chart straight from a hand-made table, with no
 * window at all.
 */
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <memory>

#include "data/SqlQuery.h"
#include "shell/Messages.h"
#include "shell/OptionalDateEdit.h"
#include "shell/WindowRegistry.h"
#include "statistics/FrmStatistics.h"
#include "statistics/StatisticsChart.h"
#include "statistics/StatisticsDialogs.h"
#include "statistics/StatisticsFixture.h"
#include "statistics/StatisticsQuery.h"
#include "statistics/StatisticsWindows.h"
#include "support/TestDatabase.h"

// Lets Grouping be a column of QTest data rows and be read back by QFETCH.
Q_DECLARE_METATYPE(Grouping)

class StatisticsWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void chartMatchesTheTable_data();
  void chartMatchesTheTable();
  void countsTheChosenDays();
  void countAxisMarksWholeNumbersOnce_data();
  void countAxisMarksWholeNumbersOnce();
  void chartLabelsAreWhole_data();
  void chartLabelsAreWhole();
  void printsAndExports_data();
  void printsAndExports();
};

namespace {

// qobject_cast yields null if the shown window is not a FrmStatistics; the registry only knows the
// name once initTestCase has registered the statistics windows.
FrmStatistics* openWindow() {
  return qobject_cast<FrmStatistics*>(WindowRegistry::show(QStringLiteral("FrmStatistics")));
}

// The grid's lines as "label persons issued", totals included.
QStringList gridLines(FrmStatistics* window) {
  // Columns 0, 1 and 2 of DataGrid1 hold label, persons and issued, so the joined lines compare
  // directly with StatisticsFixture::lines.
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
  // Must run before any openWindow call, or WindowRegistry::show cannot find FrmStatistics by
  // name.
  registerStatisticsWindows();
}

void StatisticsWindowTest::cleanup() {
  WindowRegistry::closeAll();
  // Empty choosers drop the test lambdas, which capture locals of a finished test.
  StatisticsDialogs::setFileChooser({});
  StatisticsDialogs::setPrinterChooser({});
}

void StatisticsWindowTest::chartMatchesTheTable_data() {
  QTest::addColumn<Grouping>("grouping");
  // One row per grouping, named by its key, so a failure names the grouping.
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
  // Assumes the combo box lists the groupings in the order of Groupings::all; the next line checks
  // that the window took the intended one.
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
  // Whole groupings are drawn as one pie of persons only; the others as one bar series with a
  // persons set and an issued set.
  if (Groupings::isWhole(grouping)) {
    auto* pie = qobject_cast<QPieSeries*>(chart->series().constFirst());
    QVERIFY(pie);
    QStringList sliceLabels;
    QList<qreal> values;
    for (QPieSlice* slice : pie->slices()) {
      // Only the first space-separated word of a slice label is compared, so any text after the
      // group's label is ignored.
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

void StatisticsWindowTest::chartLabelsAreWhole_data() {
  QTest::addColumn<Grouping>("grouping");
  QTest::addColumn<int>("step");  // every how many groups a label is drawn
  // 24 months crowd the axis, so every third label is expected; 8 titles fit with every label
  // drawn.
  QTest::newRow("registered") << Grouping::RegistrationMonth << 3;
  QTest::newRow("title") << Grouping::Title << 1;
}

// Two years of months and long titles: the labels under the bars are drawn whole, none cut
// short to a character or two; where they would crowd, every so many is drawn.
void StatisticsWindowTest::chartLabelsAreWhole() {
  QFETCH(Grouping, grouping);
  QFETCH(int, step);
  TestDatabase database;
  const QStringList titles = {"高级工程师", "助理经济师", "高级技师（一级）", "工程师",
                              "技术员",     "会计师",     "高级会计师",       "讲师"};
  // Person n is registered on the 10th of the nth month from January 2022, with titles cycling
  // through the eight, so both groupings have at least eight categories.
  for (int month = 0; month < 24; ++month)
    Sql::exec(database.db(),
              QStringLiteral("INSERT INTO t_person(人员姓名, 人员职称, 登记时间) VALUES(?, ?, ?)"),
              {QStringLiteral("人员%1").arg(month), titles.at(month % titles.size()),
               QDate(2022, 1, 10).addMonths(month)});
  FrmStatistics* window = openWindow();
  // The view needs its real size before labels are laid out and counted.
  QVERIFY(QTest::qWaitForWindowExposed(window));
  auto* box = window->findChild<QComboBox*>(QStringLiteral("cboGrouping"));
  box->setCurrentIndex(static_cast<int>(Groupings::all().indexOf(grouping)));
  auto* axis = qobject_cast<QBarCategoryAxis*>(window->chart()->axes(Qt::Horizontal).constFirst());
  QVERIFY(axis);
  const QStringList labels = axis->categories();
  QVERIFY(labels.size() >= 8);
  auto* view = window->findChild<QChartView*>(QStringLiteral("chtStatistics"));
  const auto drawn = [&] {
    view->grab();  // lays the chart out at the view's size
    QStringList texts;
    for (QGraphicsItem* item : view->scene()->items())
      if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
        texts << text->toPlainText();
    return texts;
  };
  // Index of the first label expected on screen: step 3 gives 1, so labels 1, 4, 7 and on; step 1
  // gives 0, so every label.
  const int half = (step - 1) / 2;
  // Retries for up to ten seconds until layout shows the first expected label; on failure the
  // message lists drawn texts against categories.
  QTRY_VERIFY2_WITH_TIMEOUT(drawn().contains(labels.at(half)),
                            qPrintable(drawn().join(u'|') + u" / " + labels.join(u'|')), 10000);
  const QStringList texts = drawn();
  // Stops while i + half is still a label: with 24 labels and step 3, i runs 1, 4 … 22.
  for (int i = half; i + half < labels.size(); i += step)
    QVERIFY2(texts.contains(labels.at(i)), qPrintable(labels.at(i)));
  // Rejects any text cut short with three dots or the single ellipsis character.
  for (const QString& text : texts)
    QVERIFY2(!text.contains(QLatin1String("...")) && !text.contains(QChar(0x2026)),
             qPrintable(text));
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
  // Setting the dates alone does not recount: the grid still shows the whole register until
  // cmdCount is clicked.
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
  // Hands back the path only when the asked extension matches the file's suffix, otherwise an
  // empty string.
  StatisticsDialogs::setFileChooser([&](QWidget*, const QString& extension, const QString&) {
    return extension == QFileInfo(path).suffix() ? path : QString();
  });
  // Sends the print job to the path as a file and accepts, standing in for the printer dialog.
  StatisticsDialogs::setPrinterChooser([&](QPrinter& printer, QWidget*) {
    printer.setOutputFileName(path);
    return true;
  });
  FrmStatistics* window = openWindow();
  // Collects the texts of messages the window shows, checked after a PNG export.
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
    // Counts page objects whichever byte follows the marker; "/Type /Pages" is not counted since
    // an "s" follows. The PDF must hold exactly one page.
    QCOMPARE(
        bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
        1);
  }
  // The folder must hold the chosen file and nothing else.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{file});
}

void StatisticsWindowTest::countAxisMarksWholeNumbersOnce_data() {
  QTest::addColumn<qint64>("highest");
  QTest::addColumn<qint64>("top");
  QTest::addColumn<int>("ticks");
  // Each row gives the highest count, the axis top and the tick count: 17 rounds up to 20 with 5
  // ticks, a step of 5; 78570 rounds to 80000 with 9 ticks, a step of 10000; 0 still gets a top of
  // 1.
  QTest::newRow("nobody") << qint64(0) << qint64(1) << 2;
  QTest::newRow("one") << qint64(1) << qint64(1) << 2;
  QTest::newRow("three") << qint64(3) << qint64(3) << 4;
  QTest::newRow("seventeen") << qint64(17) << qint64(20) << 5;
  QTest::newRow("a thousand") << qint64(1000) << qint64(1000) << 6;
  QTest::newRow("a large district") << qint64(78570) << qint64(80000) << 9;
}

void StatisticsWindowTest::countAxisMarksWholeNumbersOnce() {
  QFETCH(qint64, highest);
  QFETCH(qint64, top);
  QFETCH(int, ticks);
  StatisticsTable table;
  // The second row, at zero, leaves highest as the largest value the axis must cover.
  table.rows = {{QStringLiteral("高级"), highest, 0}, {QStringLiteral("中级"), 0, 0}};
  std::unique_ptr<QChart> chart(StatisticsChart::make(Grouping::Title, table));
  auto* axis = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).constFirst());
  QVERIFY(axis);
  QCOMPARE(qint64(axis->max()), top);
  QCOMPARE(axis->tickCount(), ticks);
  // Every mark is a whole number, so "%d" labels them all differently.
  const qreal step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
  // A step below one would repeat a "%d" label; the comparison after it rejects fractional steps.
  QVERIFY(step >= 1);
  QCOMPARE(step, qreal(qint64(step)));
}

QTEST_MAIN(StatisticsWindowTest)
#include "tst_statisticswindow.moc"
