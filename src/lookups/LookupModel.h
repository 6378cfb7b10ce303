#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <functional>

// The rows a lookup grid shows, read-only. Add shows an empty marker row at the end; it
// holds nothing, is never written, and the next refresh drops it.
class LookupModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using Reader = std::function<QList<QVariantList>()>;

  LookupModel(QStringList captions, Reader reader, QObject* parent = nullptr);

  // Reads every row afresh. A failed read leaves the rows shown as they were.
  void refresh();
  // Appends the marker row (one at most) and returns its row number.
  int addMarkerRow();
  bool hasMarkerRow() const { return marker_; }
  // The first column's text of a row: empty for the marker row and for no row.
  QString keyText(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QStringList captions_;
  Reader reader_;
  QList<QVariantList> rows_;
  bool marker_ = false;
};
