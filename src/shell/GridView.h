#pragma once

#include <QTableView>

class GridWindow;

// A table view over a model of any size. The view holds only the rows that fit on screen (a
// GridWindow over the model) and its scroll bar stands for every row of the model, so opening,
// scrolling and jumping cost the same over ten million rows as over ten. Rows are the model's
// rows: currentRow() and setCurrentRow() speak of them, not of the window's.
class GridView : public QTableView {
  Q_OBJECT

 public:
  explicit GridView(QWidget* parent = nullptr);

  // The model whose rows the grid shows.
  void setModel(QAbstractItemModel* model) override;
  QAbstractItemModel* sourceModel() const;
  int rowCount() const;

  // The model row that is current, or -1; it stays current while scrolled out of view.
  int currentRow() const { return current_; }
  // Makes a model row current and scrolls it into view (no row for -1).
  void setCurrentRow(int row);
  // The model row at the top of the grid.
  int firstShownRow() const;
  // Whole rows the grid has room for.
  int rowsInView() const;

  // The rows a grid holds at least, so that sizing its columns by their contents reads as
  // many as it would in any table.
  static constexpr int kLeastRows = 40;

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  void scrollToRow(int row, ScrollHint hint = EnsureVisible);
  void reset() override;

 protected:
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  int rowHeight() const;
  void showFrom(int first);
  void seatCurrent();
  void syncScrollBar();
  void pinRows();
  void fitRowNumbers();

  GridWindow* window_;
  int current_ = -1;
  bool syncing_ = false;
  int column_ = 0;          // the current cell's column, kept while its row is off screen
  bool arranging_ = false;  // the window is being moved, or its current row set
  bool focusing_ = false;
};
