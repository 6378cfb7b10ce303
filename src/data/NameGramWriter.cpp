#include "data/NameGramWriter.h"

#include "data/BulkStatement.h"
#include "data/NameGrams.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

NameGramWriter::NameGramWriter(const QSqlDatabase& db) : db_(db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  if (!NameGrams::available(db)) return;
  Sql::exec(db,
            QStringLiteral("DROP TRIGGER %1").arg(QString::fromLatin1(NameGrams::kInsertTrigger)));
  insert_ = std::make_unique<BulkStatement>(
      db, QStringLiteral("INSERT OR IGNORE INTO t_person_gram(gram, 编号) VALUES(?, ?)"));
}

NameGramWriter::~NameGramWriter() = default;

void NameGramWriter::add(qint64 id, const QString& name) {
  if (!insert_) return;
  for (const QString& gram : NameGrams::of(name)) insert_->run({gram, id});
}

void NameGramWriter::finish() {
  if (!insert_) return;
  insert_.reset();
  Sql::exec(db_, NameGrams::createInsertTrigger());
}
