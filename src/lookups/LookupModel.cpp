/*
 * Serves a lookup grid from rows pulled through the reader function. Refresh replaces them all in
 * one model reset, and addMarkerRow appends a blank row after them that data leaves empty. Row
 * counts add the marker to the read rows so views show it, while keyText and data look only at
 * read rows.
 */
#include "lookups/LookupModel.h"

#include <utility>

LookupModel::LookupModel(QStringList captions, Reader reader, QObject* parent)
    : QAbstractTableModel(parent), captions_(std::move(captions)), reader_(std::move(reader)) {}

// The rows are read before beginResetModel, so a reader that throws escapes before any reset is
// opened.
void LookupModel::refresh() {
  QList<QVariantList> rows = reader_();
  beginResetModel();
  rows_ = std::move(rows);
  marker_ = false;
  endResetModel();
}

// With three read rows the marker is row 3; a second call inserts nothing and returns 3 again.
int LookupModel::addMarkerRow() {
  const int row = int(rows_.size());
  if (!marker_) {
    beginInsertRows({}, row, row);
    marker_ = true;
    endInsertRows();
  }
  return row;
}

QString LookupModel::keyText(int row) const {
  if (row < 0 || row >= rows_.size()) return {};
  return rows_.at(row).value(0).toString();
}

int LookupModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size()) + (marker_ ? 1 : 0);
}

int LookupModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(captions_.size());
}

QVariant LookupModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return rows_.at(index.row()).value(index.column()).toString();
}

QVariant LookupModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return captions_.value(section);
}

Qt::ItemFlags LookupModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
