#include "shell/GridView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <algorithm>

#include "shell/GridWindow.h"

namespace {

// Runs `work` with `flag` set, restoring it after.
template <typename Work>
void with(bool& flag, Work work) {
  const bool before = flag;
  flag = true;
  work();
  flag = before;
}

}  // namespace

GridView::GridView(QWidget* parent) : QTableView(parent), window_(new GridWindow(this)) {
  // The scroll bar counts rows of the model; pixel scrolling would need every row's height.
  setVerticalScrollMode(ScrollPerItem);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QTableView::setModel(window_);
  connect(window_, &GridWindow::sourceRowsAdded, this, [this] {
    syncScrollBar();
    fitRowNumbers();
  });
}

void GridView::setModel(QAbstractItemModel* model) {
  // The window's reset reaches reset() below, which places the grid on the new rows.
  window_->setSourceModel(model);
}

void GridView::fitRowNumbers() {
  // The header measures only the numbers it holds: make room for the largest at once, so the
  // columns do not shift as the grid scrolls into longer numbers.
  QHeaderView* header = verticalHeader();
  QFont bold = header->font();  // as the header measures: the current row's number is bold
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  QChar widest = QLatin1Char('0');
  for (char c = '1'; c <= '9'; ++c)
    if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widest))
      widest = QLatin1Char(c);
  QStyleOptionHeader option;
  option.initFrom(header);
  option.orientation = Qt::Vertical;
  option.fontMetrics = metrics;
  option.text = QString(QString::number(std::max(rowCount(), 1)).size(), widest);
  const int width =
      style()->sizeFromContents(QStyle::CT_HeaderSection, &option, {}, header).width();
  header->setMinimumWidth(std::max(width, 0));
}

QAbstractItemModel* GridView::sourceModel() const {
  return window_->sourceModel();
}

int GridView::rowCount() const {
  return window_->sourceRows();
}

int GridView::firstShownRow() const {
  return window_->first();
}

int GridView::rowHeight() const {
  return std::max(verticalHeader()->defaultSectionSize(), 1);
}

int GridView::rowsInView() const {
  return std::max(viewport()->height() / rowHeight(), 1);
}

void GridView::setCurrentRow(int row) {
  current_ = row >= 0 && row < rowCount() ? row : -1;
  if (current_ < 0) {
    seatCurrent();
    return;
  }
  scrollToRow(current_);
}

void GridView::scrollToRow(int row, ScrollHint hint) {
  const int first = window_->first();
  const int shown = rowsInView();
  switch (hint) {
    case PositionAtTop:
      showFrom(row);
      break;
    case PositionAtBottom:
      showFrom(row - shown + 1);
      break;
    case PositionAtCenter:
      showFrom(row - shown / 2);
      break;
    case EnsureVisible:
      if (row < first)
        showFrom(row);
      else if (row >= first + shown)
        showFrom(row - shown + 1);
      else
        showFrom(first);
      break;
  }
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // While the window moves, Qt moves the current index along; the window is placed already.
  if (!index.isValid() || arranging_) return;
  const int row = index.model() == window_ ? window_->first() + index.row() : index.row();
  scrollToRow(row, hint);
  // Columns scroll as in any table; the rows are already in place.
  const QModelIndex shown = window_->index(row - window_->first(), index.column());
  with(syncing_, [&] { QTableView::scrollTo(shown, EnsureVisible); });
  pinRows();
  syncScrollBar();
}

void GridView::showFrom(int first) {
  const int total = rowCount();
  const int shown = rowsInView();
  first = std::clamp(first, 0, std::max(total - shown, 0));
  // One more row for the part of a row at the bottom, and never fewer than a column is sized
  // by, even before the grid is laid out.
  with(arranging_, [&] { window_->place(first, std::max(shown + 1, kLeastRows)); });
  seatCurrent();
  syncScrollBar();
}

void GridView::seatCurrent() {
  QItemSelectionModel* selection = selectionModel();
  if (!selection) return;
  const int row = current_ - window_->first();
  with(arranging_, [&] {
    if (current_ >= 0 && row >= 0 && row < window_->rowCount()) {
      const int column = std::clamp(column_, 0, std::max(window_->columnCount() - 1, 0));
      selection->setCurrentIndex(window_->index(row, column),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
      selection->clear();
    }
  });
}

void GridView::syncScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const int shown = rowsInView();
  with(syncing_, [&] {
    bar->setRange(0, std::max(rowCount() - shown, 0));
    bar->setPageStep(shown);
    bar->setSingleStep(1);
    bar->setValue(window_->first());
  });
}

void GridView::updateGeometries() {
  with(syncing_, [&] { QTableView::updateGeometries(); });
  pinRows();
  showFrom(window_->first());
}

void GridView::pinRows() {
  // The table lines its rows up with the scroll bar's value; here the window's first row is
  // always the top line.
  if (verticalHeader()->offset() != 0) verticalHeader()->setOffset(0);
}

void GridView::scrollContentsBy(int dx, int dy) {
  // The view's own rows never scroll: the window moves under them instead.
  if (dy != 0 && !syncing_) showFrom(verticalScrollBar()->value());
  if (dx != 0) QTableView::scrollContentsBy(dx, 0);
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const int total = rowCount();
  // Qt asks for a cursor when the grid takes the focus; moving the grid then would put
  // another row under a click that is on its way.
  if (total == 0 || focusing_) return {};
  const int shown = rowsInView();
  const int columns = window_->columnCount();
  const bool hasRow = current_ >= 0;
  int row = hasRow ? current_ : window_->first();
  int column = column_;
  switch (action) {
    case MoveUp:
      row -= hasRow ? 1 : 0;
      break;
    case MoveDown:
      row += hasRow ? 1 : 0;
      break;
    case MovePageUp:
      row -= shown;
      break;
    case MovePageDown:
      row += shown;
      break;
    case MoveHome:
    case MoveEnd:
      if (modifiers & Qt::ControlModifier) row = action == MoveHome ? 0 : total - 1;
      column = action == MoveHome ? 0 : columns - 1;
      break;
    case MoveLeft:
      column = std::max(column - 1, 0);
      break;
    case MoveRight:
      column = std::min(column + 1, columns - 1);
      break;
    case MoveNext:
      // Tab goes on to the next row after the last column, and stays on the last cell.
      if (column + 1 < columns) {
        ++column;
      } else if (row + 1 < total) {
        ++row;
        column = 0;
      }
      break;
    case MovePrevious:
      if (column > 0) {
        --column;
      } else if (row > 0) {
        --row;
        column = columns - 1;
      }
      break;
  }
  // The table makes the returned cell current with its usual selection; until then the grid
  // has no current row, so that the move is never taken for no move.
  row = std::clamp(row, 0, total - 1);
  current_ = -1;
  scrollToRow(row);
  return window_->index(row - window_->first(), std::clamp(column, 0, columns - 1));
}

void GridView::focusInEvent(QFocusEvent* event) {
  with(focusing_, [&] { QTableView::focusInEvent(event); });
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Before the table's own handler, which scrolls to the current row and so seats it again.
  if (!arranging_ && current.isValid()) {
    current_ = window_->first() + current.row();
    column_ = current.column();
  }
  QTableView::currentChanged(current, previous);
}

void GridView::reset() {
  current_ = -1;
  QTableView::reset();
  // The scroll bar speaks for the new rows at once, not at the next layout.
  showFrom(window_->first());
  fitRowNumbers();
}
