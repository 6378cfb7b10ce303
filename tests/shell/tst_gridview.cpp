/*
 * Tests GridView, a table view that is expected to keep only about a screenful of its own header
 * rows, whatever size its model is, while its scroll bar, current row and highlight cover every
 * model row. RowNumbers writes each cell as "row:column", so Grid::topLine and Grid::highlighted
 * read the model row back from what the view actually paints. Each test builds a Grid and shows
 * it. It then drives keys, the mouse, the scroll bar or a model change. Finally it compares the
 * view's currentRow and firstShownRow, the row read off the screen, and the scroll bar's value or
 * maximum.
 */
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "shell/GridView.h"
#include "support/Patience.h"

namespace {

// Rows that cost nothing to hold: each cell says where it is, "row:column".
class RowNumbers : public QAbstractTableModel {
 public:
  // Holds only a row count and makes every cell's text on request, so ten million rows take no
  // memory.
  explicit RowNumbers(int rows) : rows_(rows) {}
  // A model reset, which the view handles as a new read of the data;
  // aNewReadKeepsThePlaceWithinTheNewRows expects the current row to be -1 afterwards.
  void setRows(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  // Announces rows first = rows_ to last = rows_ + rows - 1, so with 25 rows, append(10'000'000)
  // inserts rows 25 through 10'000'024. rows must be at least 1, or the last row would come before
  // the first.
  void append(int rows) {
    beginInsertRows({}, rows_, rows_ + rows - 1);
    rows_ += rows;
    endInsertRows();
  }
  // A flat table: a valid parent has no rows or columns under it.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : rows_;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : 3;
  }
  // Only DisplayRole is answered. Row 1006, column 0 reads "1006:0", which is the text that
  // keyboardSearch("1006:") matches.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
  }

 private:
  int rows_;
};

// kRowHeight and kRowsInView must agree with the height Grid gives the view: 22 * 10 + 11 = 231
// pixels, which is ten whole lines and half of an eleventh; the tests expect rowsInView() to be
// 10.
constexpr int kTenMillion = 10'000'000;
constexpr int kRowHeight = 22;
constexpr int kRowsInView = 10;

// A grid with room for exactly ten rows, shown.
struct Grid {
  // With no frame and no horizontal header, the viewport starts at y = 0, so Grid::line(n) falls
  // on the n-th shown line. Single row selection makes selectedRows() give one row when one is
  // highlighted.
  explicit Grid(int rows) : model(rows) {
    view.setFrameShape(QFrame::NoFrame);
    view.horizontalHeader()->hide();
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.verticalHeader()->setDefaultSectionSize(kRowHeight);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setModel(&model);
    view.resize(300, kRowHeight * kRowsInView + kRowHeight / 2);
  }
  // Returns false if the view is not exposed within Patience::kHangMilliseconds; every caller
  // wraps it in QVERIFY.
  bool show() {
    view.show();
    return QTest::qWaitForWindowExposed(&view, Patience::kHangMilliseconds);
  }
  // The middle of a line of the grid, counted from its top line.
  static QPoint line(int n) { return {20, kRowHeight * n + kRowHeight / 2}; }
  // The model row on the grid's top line, as the view itself shows it.
  int topLine() const {
    // (5, 5) lies inside the top line. The text before ':' is the model row, and an empty view
    // gives -1.
    const QModelIndex top = view.indexAt(QPoint(5, 5));
    return top.isValid() ? top.data().toString().section(QLatin1Char(':'), 0, 0).toInt() : -1;
  }
  // The model row the view highlights, as it shows it, or -1.
  int highlighted() const {
    // Gives -1 unless exactly one row is selected. This covers a current row scrolled off screen,
    // which the view is expected not to highlight.
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().data().toString().section(QLatin1Char(':'), 0, 0).toInt()
                            : -1;
  }
  RowNumbers model;
  GridView view;
};

}  // namespace

// Each slot builds its own Grid, so no view state carries over from one test to the next.
class GridViewTest : public QObject {
  Q_OBJECT

 private slots:
  void holdsAScreenfulOfAnyModel_data();
  void holdsAScreenfulOfAnyModel();
  void keysMoveThroughEveryRow_data();
  void keysMoveThroughEveryRow();
  void scrollingMovesTheRowsAndLeavesTheCurrentRow();
  void scrollingAwayFromTheLastRowAndBack();
  void clickMakesTheRowUnderTheMouseCurrent();
  void everyWayOfMovingKeepsTheHighlightOnTheCurrentRow();
  void clickThatGivesTheFocusPicksTheRowUnderIt();
  void aNewReadKeepsThePlaceWithinTheNewRows();
  void rowsAddedAtTheEndLeaveTheCursorWhereItIs();
};

// Covers an empty model, one smaller than the view, and ten million rows.
void GridViewTest::holdsAScreenfulOfAnyModel_data() {
  QTest::addColumn<int>("rows");
  QTest::newRow("none") << 0;
  QTest::newRow("fewer than fit") << 4;
  QTest::newRow("ten million") << kTenMillion;
}

void GridViewTest::holdsAScreenfulOfAnyModel() {
  QFETCH(int, rows);
  Grid grid(rows);
  QVERIFY(grid.show());
  QCOMPARE(grid.view.rowsInView(), kRowsInView);
  QCOMPARE(grid.view.rowCount(), rows);
  // The view's own rows (and its header's memory) stay a screenful.
  QVERIFY2(grid.view.verticalHeader()->count() <= std::min(rows, GridView::kLeastRows),
           qPrintable(QString::number(grid.view.verticalHeader()->count())));
  // The scroll bar counts rows, not pixels: its maximum is rows - 10, clamped at 0. That is
  // 9'999'990 for ten million rows and 0 for 4 or none.
  QCOMPARE(grid.view.verticalScrollBar()->maximum(), std::max(rows - kRowsInView, 0));
  QCOMPARE(grid.view.verticalScrollBar()->pageStep(), kRowsInView);
  // An empty view has no cell at the top line, so topLine reads -1.
  QCOMPARE(grid.topLine(), rows > 0 ? 0 : -1);
  const int numbersWidth = grid.view.verticalHeader()->width();

  // For an empty model this asks for row -1, and the checks below then expect currentRow -1 and a
  // first shown row of 0.
  grid.view.setCurrentRow(rows - 1);
  QCoreApplication::processEvents();
  // The row numbers had room for the last one from the start: no column moves.
  QCOMPARE(grid.view.verticalHeader()->width(), numbersWidth);
  QCOMPARE(grid.view.currentRow(), rows - 1);
  QCOMPARE(grid.highlighted(), rows - 1);
  // Going to the last row puts it on the bottom line: for ten million rows the top line becomes
  // 9'999'990.
  QCOMPARE(grid.view.firstShownRow(), std::max(rows - kRowsInView, 0));
  QCOMPARE(grid.view.verticalScrollBar()->value(), std::max(rows - kRowsInView, 0));
}

void GridViewTest::keysMoveThroughEveryRow_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<int>("current");
  QTest::addColumn<int>("top");
  const Qt::KeyboardModifiers none;
  const int last = kTenMillion - 1;
  QTest::newRow("down on the bottom line") << 9 << int(Qt::Key_Down) << none << 10 << 1;
  QTest::newRow("down inside") << 3 << int(Qt::Key_Down) << none << 4 << 0;
  QTest::newRow("up on the first row") << 0 << int(Qt::Key_Up) << none << 0 << 0;
  QTest::newRow("down on the last row")
      << last << int(Qt::Key_Down) << none << last << kTenMillion - kRowsInView;
  QTest::newRow("page down") << 0 << int(Qt::Key_PageDown) << none << 10 << 1;
  QTest::newRow("page up near the end")
      << last << int(Qt::Key_PageUp) << none << last - 10 << last - 10;
  QTest::newRow("ctrl+end") << 5 << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << last << kTenMillion - kRowsInView;
  QTest::newRow("ctrl+home") << last << int(Qt::Key_Home)
                             << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << 0;
  QTest::newRow("right stays on the row")
      << 5'000'000 << int(Qt::Key_Right) << none << 5'000'000 << 5'000'000 - kRowsInView + 1;
}

// setCurrentRow scrolls the start row into view before the key is sent. Each result is then
// checked four ways: current row, highlight, first shown row and scroll bar value.
void GridViewTest::keysMoveThroughEveryRow() {
  QFETCH(int, start);
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(int, current);
  QFETCH(int, top);
  Grid grid(kTenMillion);
  QVERIFY(grid.show());
  grid.view.setFocus();
  grid.view.setCurrentRow(start);
  QTest::keyClick(&grid.view, Qt::Key(key), modifiers);
  QCOMPARE(grid.view.currentRow(), current);
  QCOMPARE(grid.highlighted(), current);
  QCOMPARE(grid.view.firstShownRow(), top);
  QCOMPARE(grid.topLine(), top);
  QCOMPARE(grid.view.verticalScrollBar()->value(), top);
}

// Moving the scroll bar changes only which rows are shown; the current row stays 3, and is off
// screen.
void GridViewTest::scrollingMovesTheRowsAndLeavesTheCurrentRow() {
  Grid grid(kTenMillion);
  QVERIFY(grid.show());
  grid.view.setFocus();
  grid.view.setCurrentRow(3);

  grid.view.verticalScrollBar()->setValue(5'000'000);
  QCOMPARE(grid.topLine(), 5'000'000);
  QCOMPARE(grid.view.currentRow(), 3);
  QCOMPARE(grid.highlighted(), -1);  // the current row is not on screen

  // An angle delta of -120 is one wheel notch downwards. It must move the top line past 5'000'000
  // and keep firstShownRow in step with it.
  QWheelEvent down(QPointF(50, 50), grid.view.mapToGlobal(QPointF(50, 50)), {}, {0, -120},
                   Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(grid.view.viewport(), &down);
  QVERIFY(grid.topLine() > 5'000'000);
  QCOMPARE(grid.topLine(), grid.view.firstShownRow());

  // The cursor keys go on from the current row, wherever the grid was scrolled.
  QTest::keyClick(&grid.view, Qt::Key_Down);
  // Row 4 is above the shown rows, so the view scrolls back up until row 4 is on its top line.
  QCOMPARE(grid.view.currentRow(), 4);
  QCOMPARE(grid.topLine(), 4);
  QCOMPARE(grid.highlighted(), 4);
}

void GridViewTest::scrollingAwayFromTheLastRowAndBack() {
  // Near the end the grid holds fewer rows than it has room for, so scrolling there adds and
  // takes away the rows under the current one.
  Grid grid(300);
  QVERIFY(grid.show());
  grid.view.setFocus();
  QTest::keyClick(&grid.view, Qt::Key_End, Qt::ControlModifier);
  // 299 and 295 lie beyond the scroll bar maximum of 290, so the top line is expected to clamp to
  // 290. Setting 0 scrolls the current row out of view, and the next value brings it back.
  for (int top : {250, 270, 275, 299, 0, 285, 295}) {
    grid.view.verticalScrollBar()->setValue(top);
    QCOMPARE(grid.view.currentRow(), 299);
    QCOMPARE(grid.topLine(), std::min(top, 300 - kRowsInView));
  }
  QCOMPARE(grid.highlighted(), 299);
}

// With row 1'000 on the top line, the second line is row 1'001. The double click must emit
// doubleClicked once and neither change the current row nor scroll.
void GridViewTest::clickMakesTheRowUnderTheMouseCurrent() {
  Grid grid(kTenMillion);
  QVERIFY(grid.show());
  grid.view.scrollToRow(1'000, QAbstractItemView::PositionAtTop);
  QSignalSpy doubleClicked(&grid.view, &QAbstractItemView::doubleClicked);
  const QPoint second(20, kRowHeight + kRowHeight / 2);
  QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, {}, second);
  QCOMPARE(grid.view.currentRow(), 1'001);
  QCOMPARE(grid.highlighted(), 1'001);
  QTest::mouseDClick(grid.view.viewport(), Qt::LeftButton, {}, second);
  QCOMPARE(doubleClicked.size(), 1);
  QCOMPARE(grid.view.currentRow(), 1'001);
  QCOMPARE(grid.topLine(), 1'000);
}

void GridViewTest::everyWayOfMovingKeepsTheHighlightOnTheCurrentRow() {
  Grid grid(kTenMillion);
  QVERIFY(grid.show());
  grid.view.setFocus();
  grid.view.scrollToRow(1'000, QAbstractItemView::PositionAtTop);
  QWidget* lines = grid.view.viewport();
  // Checks that the current row and the highlighted row agree after each kind of move.
  const auto same = [&](int row) {
    QCOMPARE(grid.view.currentRow(), row);
    QCOMPARE(grid.highlighted(), row);
  };

  // A press that wanders to the next line and back.
  QTest::mousePress(lines, Qt::LeftButton, {}, Grid::line(3));
  // The press starts on row 1'003; the release back on that same line must leave 1'003 current.
  QTest::mouseMove(lines, Grid::line(4));
  QTest::mouseMove(lines, Grid::line(3));
  QTest::mouseRelease(lines, Qt::LeftButton, {}, Grid::line(3));
  same(1'003);

  // A drag over two lines.
  QTest::mousePress(lines, Qt::LeftButton, {}, Grid::line(2));
  QTest::mouseMove(lines, Grid::line(3));
  QTest::mouseMove(lines, Grid::line(4));
  QTest::mouseRelease(lines, Qt::LeftButton, {}, Grid::line(4));
  same(1'004);
  QTest::mouseClick(lines, Qt::LeftButton, {}, Grid::line(3));
  same(1'003);

  // Typing the start of a row's text.
  grid.view.keyboardSearch(QStringLiteral("1006:"));
  // keyboardSearch matches the start of the cell text "1006:0", which makes row 1'006 current.
  same(1'006);

  // Tab past the last column goes on to the next row; Shift+Tab comes back.
  QTest::keyClick(&grid.view, Qt::Key_End);
  QTest::keyClick(&grid.view, Qt::Key_Tab);
  same(1'007);
  QCOMPARE(grid.view.currentIndex().column(), 0);
  QTest::keyClick(&grid.view, Qt::Key_Backtab);
  same(1'006);
  QCOMPARE(grid.view.currentIndex().column(), 2);
}

// The grid sits in a window beside a line edit that holds the focus, so a single click must both
// take the focus and pick the row under it, not the old current row 3.
void GridViewTest::clickThatGivesTheFocusPicksTheRowUnderIt() {
  QWidget window;
  auto* other = new QLineEdit(&window);
  Grid grid(kTenMillion);
  grid.view.setParent(&window);
  // Grid::line is relative to the viewport, so the 30-pixel move needs no adjustment in the click
  // positions.
  grid.view.move(0, 30);
  window.resize(320, 300);
  window.show();
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window, Patience::kHangMilliseconds));
  grid.view.setCurrentRow(3);
  other->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(other->hasFocus(), Patience::kHangMilliseconds);

  // Scrolling first puts the clicked line, row 5'000'002, far away from the old current row.
  grid.view.verticalScrollBar()->setValue(5'000'000);
  QTest::mouseClick(grid.view.viewport(), Qt::LeftButton, {}, Grid::line(2));
  QCOMPARE(grid.view.currentRow(), 5'000'002);
  QCOMPARE(grid.highlighted(), 5'000'002);
  QCOMPARE(grid.topLine(), 5'000'000);
}

// setRows resets the model, as a new read of the data does. The first shown row must survive the
// reset when it still fits in the new row count.
void GridViewTest::aNewReadKeepsThePlaceWithinTheNewRows() {
  Grid grid(kTenMillion);
  QVERIFY(grid.show());
  grid.view.setCurrentRow(5'000'000);
  const int top = grid.view.firstShownRow();

  grid.model.setRows(kTenMillion + 1);  // a desk added a person
  QCOMPARE(grid.view.firstShownRow(), top);
  QCOMPARE(grid.topLine(), top);
  QCOMPARE(grid.view.currentRow(), -1);  // as any table's, after its model is read again
  QCOMPARE(grid.view.verticalScrollBar()->maximum(), kTenMillion + 1 - kRowsInView);

  grid.model.setRows(100);
  QCOMPARE(grid.view.firstShownRow(), 100 - kRowsInView);
  QCOMPARE(grid.topLine(), 100 - kRowsInView);
  QCOMPARE(grid.view.verticalScrollBar()->maximum(), 100 - kRowsInView);

  // With no rows, the top is 0, topLine reads -1, and the scroll bar's range shrinks to 0..0.
  grid.model.setRows(0);
  QCOMPARE(grid.view.firstShownRow(), 0);
  QCOMPARE(grid.topLine(), -1);
  QCOMPARE(grid.view.verticalScrollBar()->maximum(), 0);
}

void GridViewTest::rowsAddedAtTheEndLeaveTheCursorWhereItIs() {
  // A search's later rows arrive while the clerk is already in the first ones.
  Grid grid(25);
  QVERIFY(grid.show());
  grid.view.setCurrentRow(20);
  const int top = grid.view.firstShownRow();
  const int numbersWidth = grid.view.verticalHeader()->width();
  // An insert, not a reset, so the current row and the highlight are expected to stay where they
  // were.
  grid.model.append(kTenMillion);
  QCOMPARE(grid.view.currentRow(), 20);
  QCOMPARE(grid.highlighted(), 20);
  QCOMPARE(grid.view.firstShownRow(), top);
  // 10'000'000 + 25 rows minus a screenful of 10 gives a maximum of 10'000'015.
  QCOMPARE(grid.view.verticalScrollBar()->maximum(), kTenMillion + 25 - kRowsInView);
  // Lets the vertical header finish its deferred resize before its width is compared.
  QCoreApplication::processEvents();
  QVERIFY(grid.view.verticalHeader()->width() > numbersWidth);  // room for the new numbers
  // Ctrl+End must reach the last inserted row, 10'000'024.
  QTest::keyClick(&grid.view, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(grid.view.currentRow(), kTenMillion + 24);
}

// QTEST_MAIN builds the QApplication that the widgets in these tests need.
QTEST_MAIN(GridViewTest)
#include "tst_gridview.moc"
