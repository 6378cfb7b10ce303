#pragma once

#include <QSqlDatabase>
#include <vector>

// Keeps the statistics counts for persons inserted in bulk. Their insert trigger would add
// about as much again as the insert itself, so inside the caller's transaction it is set
// aside; finish() counts the new persons in one pass, read by their keys, and puts the
// trigger back. It must come before the commit; a rollback brings the trigger back by itself.
// Does nothing where the database keeps no counts.
class StatisticsCountWriter {
 public:
  explicit StatisticsCountWriter(const QSqlDatabase& db);
  StatisticsCountWriter(const StatisticsCountWriter&) = delete;
  StatisticsCountWriter& operator=(const StatisticsCountWriter&) = delete;

  // The person with this 编号 was inserted.
  void add(qint64 id);
  void finish();

 private:
  QSqlDatabase db_;
  bool active_ = false;
  std::vector<qint64> ids_;
};
