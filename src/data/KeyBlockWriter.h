#pragma once

#include <QMap>
#include <QSqlDatabase>

// Keeps the kept counts of runs of keys (KeyBlocks) for persons inserted in bulk into SQLite.
// Its trigger would run once a person, so inside the caller's transaction the insert trigger
// is set aside and the new persons are counted here; finish() adds each run's count and puts
// the trigger back. It must come before the commit; a rollback brings the trigger back by
// itself. Does nothing on PostgreSQL, whose trigger counts a whole statement at once, and
// where the database keeps no counts.
class KeyBlockWriter {
 public:
  explicit KeyBlockWriter(const QSqlDatabase& db);
  KeyBlockWriter(const KeyBlockWriter&) = delete;
  KeyBlockWriter& operator=(const KeyBlockWriter&) = delete;

  // A person with this 编号 was inserted.
  void add(qint64 key);
  void finish();

 private:
  QSqlDatabase db_;
  bool active_ = false;
  QMap<qint64, qint64> counts_;  // run → persons added
};
