#pragma once

#include <QAbstractTableModel>
#include <QPointer>

// A run of consecutive rows of a larger model: what a grid holds while it shows them. A view
// keeps some state for every row of its model, so over a register of ten million persons it
// is given a screenful at a time instead of the whole register.
class GridWindow : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit GridWindow(QObject* parent = nullptr);

  void setSourceModel(QAbstractItemModel* source);
  QAbstractItemModel* sourceModel() const { return source_; }
  int sourceRows() const;

  // Shows `rows` rows from row `first` of the source, fewer at its end.
  void place(int first, int rows);
  int first() const { return first_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // Rows were added at the end of the source; those held here stayed.
  void sourceRowsAdded();

 private:
  QModelIndex sourceIndex(const QModelIndex& index) const;
  void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                         const QList<int>& roles);
  void sourceHeaderChanged(Qt::Orientation orientation, int firstSection, int lastSection);
  void endSourceChange();

  QPointer<QAbstractItemModel> source_;
  int first_ = 0;
  int rows_ = 0;
  int wanted_ = 0;
  bool appending_ = false;
};
