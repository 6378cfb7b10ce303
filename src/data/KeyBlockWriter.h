#pragma once

#include <QDate>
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

  // A person with this 编号 and day of registration (invalid: none) was inserted.
  void add(qint64 key, const QDate& registered);
  void finish();

 private:
  QSqlDatabase db_;
  bool active_ = false;
  struct Run {
    qint64 persons = 0;
    QDate earliest, latest;
  };
  QMap<qint64, Run> runs_;  // run → persons added
};
