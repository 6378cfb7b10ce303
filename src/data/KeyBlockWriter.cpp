#include "data/KeyBlockWriter.h"

#include <QSqlQuery>

#include "data/Database.h"
#include "data/KeyBlocks.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

KeyBlockWriter::KeyBlockWriter(const QSqlDatabase& db) : db_(db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  if (Database::isPostgres(db) || KeyBlocks::countsFor(db, QStringLiteral("t_person")).isEmpty())
    return;
  Sql::exec(
      db,
      QStringLiteral("DROP TRIGGER %1").arg(QString::fromLatin1(KeyBlocks::kSqliteInsertTrigger)));
  active_ = true;
}

void KeyBlockWriter::add(qint64 key) {
  if (active_) ++counts_[key >> KeyBlocks::kBits];
}

void KeyBlockWriter::finish() {
  if (!active_) return;
  active_ = false;
  QSqlQuery add = Sql::prepare(db_, KeyBlocks::addCountStatement());
  for (auto it = counts_.cbegin(); it != counts_.cend(); ++it)
    Sql::run(add, {it.key(), it.value()});
  counts_.clear();
  Sql::exec(db_, KeyBlocks::sqliteInsertTrigger());
}
