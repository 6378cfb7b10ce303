#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "lookups/LookupTable.h"

// Reads and writes the rows of one lookup table. Rows are picked by their key; the texts
// are bound as typed. Callers own the transaction.
class LookupStore {
 public:
  LookupStore(QSqlDatabase db, LookupTable table);

  // Every row in key order: 编号 first, then the text columns.
  QList<QVariantList> rows() const;
  // The texts of one row (a missing value as the empty text), or nothing when the row is gone.
  std::optional<QStringList> load(qint64 key) const;
  void insert(const QStringList& texts) const;
  // False when no row has that key (any more). Texts that change nothing write nothing.
  bool update(qint64 key, const QStringList& texts) const;
  // The key of a row other than `exceptKey` whose name (the first text column) is `name`,
  // letter case aside as everywhere in the register; nothing when there is none.
  std::optional<qint64> keyOfName(const QString& name, qint64 exceptKey = 0) const;
  // A row already gone is not an error: the outcome the clerk asked for holds.
  void remove(qint64 key) const;

 private:
  QVariantList bound(const QStringList& texts) const;

  QSqlDatabase db_;
  LookupTable table_;
};
