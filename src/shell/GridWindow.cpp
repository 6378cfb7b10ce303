/*
 * Presents a run of consecutive rows of a source model as a table model of its own: row r here is
 * source row first_ + r, and vertical header sections shift by the same offset. place() moves or
 * resizes the run. setSourceModel() resets the model and wires the source's signals. Structural
 * changes in the source reset the window, except rows inserted at the end, which keep the held
 * rows. wanted_ remembers the last requested row count, so the window can grow back to it when the
 * source gains rows.
 */
#include "shell/GridWindow.h"

#include <algorithm>

GridWindow::GridWindow(QObject* parent) : QAbstractTableModel(parent) {}

void GridWindow::setSourceModel(QAbstractItemModel* source) {
  beginResetModel();
  // Drops every connection from the old source to this model, so its signals stop reaching the
  // window before the new source is wired.
  if (source_) source_->disconnect(this);
  source_ = source;
  first_ = 0;
  rows_ = 0;
  if (source_) {
    connect(source_, &QAbstractItemModel::dataChanged, this, &GridWindow::sourceDataChanged);
    connect(source_, &QAbstractItemModel::headerDataChanged, this,
            &GridWindow::sourceHeaderChanged);
    // Anything that moves rows or columns is, to the few rows held here, a new start.
    const auto begin = [this] { beginResetModel(); };
    // endSourceChange clamps first_ and rows_ to the source's new size before ending the reset
    // begun by the matching about-to signal.
    const auto end = [this] { endSourceChange(); };
    using M = QAbstractItemModel;
    connect(source_, &M::modelAboutToBeReset, this, begin);
    connect(source_, &M::modelReset, this, end);
    connect(source_, &M::layoutAboutToBeChanged, this, begin);
    connect(source_, &M::layoutChanged, this, end);
    // Rows added at the end (a search's later keys) leave the rows held here as they are.
    connect(source_, &M::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first) {
      // The source has not grown yet, so sourceRows() is the old count. With 100 rows, an insert
      // starting at row 100 is an append and needs no reset.
      appending_ = first == sourceRows();
      if (!appending_) beginResetModel();
    });
    connect(source_, &M::rowsInserted, this, [this] {
      if (!appending_) {
        endSourceChange();
        return;
      }
      appending_ = false;
      // first_ is unchanged, so place() only grows the window toward wanted_ as far as the new
      // rows allow, and announces no shift.
      place(first_, wanted_);
      emit sourceRowsAdded();
    });
    connect(source_, &M::rowsAboutToBeRemoved, this, begin);
    connect(source_, &M::rowsRemoved, this, end);
    connect(source_, &M::rowsAboutToBeMoved, this, begin);
    connect(source_, &M::rowsMoved, this, end);
    connect(source_, &M::columnsAboutToBeInserted, this, begin);
    connect(source_, &M::columnsInserted, this, end);
    connect(source_, &M::columnsAboutToBeRemoved, this, begin);
    connect(source_, &M::columnsRemoved, this, end);
    connect(source_, &M::columnsAboutToBeMoved, this, begin);
    connect(source_, &M::columnsMoved, this, end);
  }
  // A new source shows as many rows as were last asked for, at most all of its rows.
  rows_ = std::clamp(wanted_, 0, sourceRows());
  endResetModel();
}

int GridWindow::sourceRows() const {
  return source_ ? source_->rowCount() : 0;
}

void GridWindow::place(int first, int rows) {
  const int total = sourceRows();
  wanted_ = std::max(rows, 0);
  // first is clamped to the last row, not to total minus rows, so a window near the end holds
  // fewer rows. For a total of 10, place(8, 5) gives first 8 and 2 rows.
  first = std::clamp(first, 0, std::max(total - 1, 0));
  rows = std::clamp(rows, 0, total - first);
  // The size changes first through insert and remove, so the view's per-row state follows the
  // count.
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  if (first == first_) return;
  first_ = first;
  if (rows_ == 0) return;
  // A new first_ puts different source rows under every held row, so all cells and row headers are
  // reported changed.
  emit dataChanged(index(0, 0), index(rows_ - 1, std::max(columnCount() - 1, 0)));
  emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

void GridWindow::endSourceChange() {
  const int total = sourceRows();
  first_ = std::clamp(first_, 0, std::max(total - 1, 0));
  rows_ = std::clamp(wanted_, 0, total - first_);
  endResetModel();
}

int GridWindow::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int GridWindow::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !source_ ? 0 : source_->columnCount();
}

QModelIndex GridWindow::sourceIndex(const QModelIndex& index) const {
  if (!source_ || !index.isValid()) return {};
  return source_->index(first_ + index.row(), index.column());
}

QVariant GridWindow::data(const QModelIndex& index, int role) const {
  return sourceIndex(index).data(role);
}

QVariant GridWindow::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!source_) return {};
  return source_->headerData(orientation == Qt::Vertical ? first_ + section : section, orientation,
                             role);
}

Qt::ItemFlags GridWindow::flags(const QModelIndex& index) const {
  const QModelIndex source = sourceIndex(index);
  return source.isValid() ? source_->flags(source) : Qt::NoItemFlags;
}

void GridWindow::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
  // The source range is clipped to the held rows. With first_ 100 and rows_ 41, a change to rows
  // 90 to 110 becomes rows 0 to 10 here. A range fully outside gives top > bottom.
  const int top = std::max(topLeft.row(), first_) - first_;
  const int bottom = std::min(bottomRight.row(), first_ + rows_ - 1) - first_;
  if (top > bottom) return;
  emit dataChanged(index(top, topLeft.column()), index(bottom, bottomRight.column()), roles);
}

void GridWindow::sourceHeaderChanged(Qt::Orientation orientation, int firstSection,
                                     int lastSection) {
  if (orientation == Qt::Horizontal) {
    emit headerDataChanged(orientation, firstSection, lastSection);
    return;
  }
  const int top = std::max(firstSection, first_) - first_;
  const int bottom = std::min(lastSection, first_ + rows_ - 1) - first_;
  if (top <= bottom) emit headerDataChanged(orientation, top, bottom);
}
