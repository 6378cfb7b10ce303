/*
 * Sets aside SQLite's per-row insert trigger only when the counts are complete, tallies inserted
 * persons per run in memory, then writes one upsert per run and recreates the trigger.
 */
#include "data/KeyBlockWriter.h"

#include <QSqlQuery>

#include "data/Database.h"
#include "data/KeyBlocks.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

KeyBlockWriter::KeyBlockWriter(const QSqlDatabase& db) : db_(db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  // Without complete counts there is nothing to keep, so active_ stays false and add() and
  // finish() do nothing.
  if (Database::isPostgres(db) || KeyBlocks::countsFor(db, QStringLiteral("t_person")).isEmpty())
    return;
  Sql::exec(
      db,
      QStringLiteral("DROP TRIGGER %1").arg(QString::fromLatin1(KeyBlocks::kSqliteInsertTrigger)));
  active_ = true;
}

void KeyBlockWriter::add(qint64 key, const QDate& registered) {
  if (!active_) return;
  // The run is the key shifted right by kBits: key 5000 falls in run 4 (5000 / 1024 = 4.88).
  Run& run = runs_[key >> KeyBlocks::kBits];
  ++run.persons;
  if (!registered.isValid()) return;
  if (!run.earliest.isValid() || registered < run.earliest) run.earliest = registered;
  if (!run.latest.isValid() || registered > run.latest) run.latest = registered;
}

void KeyBlockWriter::finish() {
  if (!active_) return;
  active_ = false;
  QSqlQuery add = Sql::prepare(db_, KeyBlocks::addCountStatement());
  // Null leaves a run's days as they are.
  const auto day = [](const QDate& date) { return date.isValid() ? QVariant(date) : QVariant(); };
  for (auto it = runs_.cbegin(); it != runs_.cend(); ++it)
    Sql::run(add, {it.key(), it->persons, day(it->earliest), day(it->latest)});
  runs_.clear();
  Sql::exec(db_, KeyBlocks::sqliteInsertTrigger());
}
