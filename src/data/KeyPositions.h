#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// Where each row of a table in key order lies, from the kept count of rows in each run of
// keys (KeyBlocks): the row count without counting the table, and for any row a key to start
// from and how many present keys to pass over, fewer than one run's, so reaching row n costs
// the same at ten million rows as at ten thousand, whatever keys were deleted.
class KeyPositions {
 public:
  struct Start {
    qint64 key = 0;   // the row is the (skip + 1)th present key at or after `key`
    qint64 skip = 0;  // 0 where the run holds every one of its keys
  };

  // Reads the counts of `counts` (a KeyBlocks table). Throws DatabaseError.
  static KeyPositions read(const QSqlDatabase& db, const QString& counts);

  qint64 rowCount() const { return rows_; }
  // Row 0 is the smallest key; `row` must be below rowCount().
  Start startOf(qint64 row) const;

 private:
  QVector<qint64> runs_;    // the runs holding rows, in key order
  QVector<qint64> before_;  // rows in the runs before each
  qint64 rows_ = 0;
};
