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
    // Many grams a statement: for entries this small, running a statement costs more than
    // adding to the index.
    constexpr int kMany = 64;
    const QString insert =
        QStringLiteral("INSERT OR IGNORE INTO t_person_gram(gram, 编号) VALUES ");
    const QStringList marks(kMany, QStringLiteral("(?, ?)"));
    BulkStatement many(db_, insert + marks.join(u','));
    BulkStatement one(db_, insert + marks.first());
    auto write = [&](BulkStatement& statement, std::size_t from, int count) {
      QVariantList values(2 * count);
      for (int i = 0; i < count; ++i) {
        values[2 * i] = std::move(grams_[from + i].first);
        values[2 * i + 1] = grams_[from + i].second;
      }
      statement.run(values);
    };
    std::size_t at = 0;
    for (; at + kMany <= grams_.size(); at += kMany) write(many, at, kMany);
    for (; at < grams_.size(); ++at) write(one, at, 1);
  }
  grams_.clear();
  Sql::exec(db_, NameGrams::createInsertTrigger());
}
