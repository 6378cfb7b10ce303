#include "data/NameGramWriter.h"

#include <algorithm>

#include "data/BulkStatement.h"
#include "data/NameGrams.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

NameGramWriter::NameGramWriter(const QSqlDatabase& db) : db_(db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  if (!NameGrams::available(db)) return;
  Sql::exec(db,
            QStringLiteral("DROP TRIGGER %1").arg(QString::fromLatin1(NameGrams::kInsertTrigger)));
  active_ = true;
}

NameGramWriter::~NameGramWriter() = default;

void NameGramWriter::add(qint64 id, const QString& name) {
  if (active_) addEncoded(id, NameGrams::encodedOf(name.toUtf8()));
}

void NameGramWriter::addEncoded(qint64 id, const QList<QByteArray>& grams) {
  if (!active_) return;
  for (const QByteArray& gram : grams) grams_.emplace_back(gram, id);
}

void NameGramWriter::finish() {
  if (!active_) return;
  active_ = false;
  // By UTF-8 bytes, which is the index's own order for all but ASCII letters.
  std::sort(grams_.begin(), grams_.end());
  {
    BulkStatement insert(
        db_, QStringLiteral("INSERT OR IGNORE INTO t_person_gram(gram, 编号) VALUES(?, ?)"));
    QVariantList values(2);
    for (auto& [gram, id] : grams_) {
      values[0] = std::move(gram);
      values[1] = id;
      insert.run(values);
    }
  }
  grams_.clear();
  Sql::exec(db_, NameGrams::createInsertTrigger());
}
