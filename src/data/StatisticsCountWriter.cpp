#include "data/StatisticsCountWriter.h"

#include <QStringList>
#include <algorithm>

#include "data/StatisticsCounts.h"
#include "data/Transaction.h"

StatisticsCountWriter::StatisticsCountWriter(const QSqlDatabase& db) : db_(db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  if (!StatisticsCounts::available(db)) return;
  StatisticsCounts::suspendInsertTrigger(db);
  active_ = true;
}

void StatisticsCountWriter::add(qint64 id) {
  if (active_) ids_.push_back(id);
}

void StatisticsCountWriter::finish() {
  if (!active_) return;
  active_ = false;

  // The new keys as runs of consecutive numbers: every key of such a run is one of the new
  // persons, so the runs select exactly them; a sheet's keys make one run or a few.
  std::sort(ids_.begin(), ids_.end());
  QStringList runs;
  QVariantList values;
  auto flush = [&] {
    if (runs.isEmpty()) return;
    StatisticsCounts::addPersons(db_, runs.join(QStringLiteral(" OR ")), values);
    runs.clear();
    values.clear();
  };
  constexpr int kRunsAStatement = 200;
  for (std::size_t at = 0; at < ids_.size();) {
    std::size_t end = at + 1;
    while (end < ids_.size() && ids_[end] == ids_[end - 1] + 1) ++end;
    runs << QStringLiteral("p.编号 BETWEEN ? AND ?");
    values << ids_[at] << ids_[end - 1];
    if (runs.size() == kRunsAStatement) flush();
    at = end;
  }
  flush();
  ids_.clear();
  StatisticsCounts::resumeInsertTrigger(db_);
}
