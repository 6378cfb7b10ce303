#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QVariant>
#include <QVector>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "data/DatabaseError.h"
#include "data/KeyPositions.h"
#include "data/KeyRead.h"

class KeyReader;

// A read-only grid model over one table that holds only the rows in view. Rows come in key
// order, fetched a page at a time. Over the whole table the row count is the kept count of
// rows in each run of keys (KeyPositions) and a page is found by key: after a neighbouring
// page, by the key itself where its run has no gaps, otherwise by passing over fewer than one
// run's keys. A table without kept counts is counted, and its pages found by key when the
// keys have no gaps, otherwise by offset from the nearer end. With a condition, the keys
// of the matching rows are read once (one pass over an index, sorted here) and a page is the
// rows of its keys. A few pages stay cached, so a register of a million persons costs the
// memory of a few hundred rows.
//
// A condition over a large table is read on a connection of its own beside the window. When
// that takes longer than a moment, the matching keys among the first 20,000 keys are
// shown meanwhile, so the first rows come without waiting, and the rest are added as rows
// (rowsInserted) when read. A search that finds a twelfth of ten million persons would
// otherwise hold the window for as long as the server takes to fetch each of them. A search
// of some days of registration looks for its first rows in the first runs of keys that hold
// persons of those days (KeyBlocks), wherever in the register they lie.
class KeysetTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum class Display {
    Text,   // as stored
    Date,   // the short date form, yyyy-M-d
    Flag,   // the stored truth value, as a check mark
    YesNo,  // 是 / 否
  };

  struct Column {
    QString heading;
    QString expression;  // a column of the table (or an expression over it)
    Display display = Display::Text;
  };

  explicit KeysetTableModel(QObject* parent = nullptr);
  ~KeysetTableModel() override;

  // What the grid shows: columns of `table` in `keyColumn` order, restricted by `where`
  // (an SQL condition with "?" placeholders for `values`; empty for every row).
  void setSource(const QString& table, const QString& keyColumn, const QVector<Column>& columns,
                 const QString& where = {}, const QVariantList& values = {});
  // The condition holds only for t_person rows registered from `from` to `to` (an invalid
  // day leaves that end open). Until the next setSource.
  void setRegisteredWithin(const QDate& from, const QDate& to);
  // Newest first: rows in descending key order. The keys are then read once, as with a
  // condition. Takes effect at the next refresh.
  void setDescending(bool descending) { descending_ = descending; }
  // Reads the table again: new row count, every cached page dropped.
  void refresh();
  // Shows no rows until the next refresh (e.g. a window that failed to read).
  void clear();
  // Every row of the last refresh is counted: false while a search's later keys are read.
  bool complete() const { return complete_; }
  // Why the later keys of the last refresh could not be read (the rows are then gone).
  const std::optional<DatabaseError>& failure() const { return failure_; }

  // The key of a row, or an invalid QVariant outside the rows.
  QVariant keyAt(int row) const;
  // The raw stored value of a cell (no display conversion).
  QVariant valueAt(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  static constexpr int kPageSize = 200;
  // A table of more keys than this is large, and a first part is looked for among as many.
  static constexpr int kProbeKeys = 20000;
  void setProbeKeys(int keys) { probeKeys_ = keys; }
  // How long a search over a large table is waited for before its first rows are shown alone.
  void setPatience(std::chrono::milliseconds patience) { patience_ = patience; }
  // How long a large search is waited for before its first part is read.
  static constexpr std::chrono::milliseconds kFirstLook{20};
  // Runs of keys far apart make a first part of at most this many ranges of keys.
  static constexpr int kFirstRanges = 16;
  static constexpr int kCachedPages = 16;
  void setDatabase(const QSqlDatabase& db) { db_ = db; }

 signals:
  // The later keys of the last refresh are all in (and the rows added), or could not be read:
  // then `failure` says why, and the grid is empty as after any failed read.
  void completed(const QString& failure);

 private:
  struct Page {
    QVector<QVariant> keys;
    QVector<QVector<QVariant>> rows;
    quint64 lastUse = 0;
  };

  const Page* page(int pageNumber) const;
  Page fetch(int pageNumber) const;
  Page fetchByKeys(int first, int size) const;
  void readRows(const QString& sql, const QVariantList& values, Page& page) const;
  QString selectList() const;
  QString whereClause(const QString& extra) const;
  QVariant display(const QVariant& value, Display kind) const;
  QSqlDatabase database() const;
  QString keysStatement(const QString& extra) const;
  QVector<qint64> readKeys(const QString& extra = {}, const QVariantList& extraValues = {}) const;
  bool readKeysBeside();
  QVector<qint64> readFirstKeys(const QVariant& lastProbeKey) const;
  void addLaterKeys(const KeyRead::Result& result);
  static DatabaseError errorOf(const KeyRead::Result& result);
  void stopReading();

  QSqlDatabase db_;
  QString table_;
  QString key_;
  QVector<Column> columns_;
  QString where_;
  QVariantList values_;
  std::optional<std::pair<QDate, QDate>> registered_;
  int count_ = 0;
  QVector<qint64> matchingKeys_;  // with a condition: the keys of the matching rows, in order
  std::optional<KeyPositions> positions_;  // without: where each row lies, where kept,
  qint64 firstKey_ = 0;                    // else the smallest key, and whether keys are gapless
  bool gapless_ = false;
  bool descending_ = false;
  bool complete_ = true;
  std::chrono::milliseconds patience_{80};
  int probeKeys_ = kProbeKeys;
  std::unique_ptr<KeyReader> reader_;  // made at the first search over a large table
  std::shared_ptr<KeyRead> beside_;    // the keys of a search still being read
  std::optional<DatabaseError> failure_;
  quint64 reads_ = 0;  // refreshes so far: a later read of an earlier one is dropped
  mutable QHash<int, Page> pages_;
  mutable quint64 clock_ = 0;
};
