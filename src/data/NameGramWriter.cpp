/*
 * Collects the grams of bulk-inserted names while the name index's insert trigger is dropped, then
 * writes them in one sorted pass and recreates the trigger. The constructor asserts an open
 * transaction and becomes active only where the index exists. add buffers grams until finish,
 * which sorts, merges, batches INSERT OR IGNORE statements and switches itself off.
 */
#include "data/NameGramWriter.h"

#include <algorithm>
#include <cstring>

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
  for (const QByteArray& gram : grams) {
    // A gram longer than the 12-byte slot goes to longGrams_ instead, paired with its id.
    if (gram.size() > Gram::kBytes) {
      longGrams_.emplace_back(gram, id);
      continue;
    }
    Gram& kept = grams_.emplace_back();
    std::memcpy(kept.bytes, gram.constData(), size_t(gram.size()));
    kept.size = quint8(gram.size());
    kept.id = id;
  }
}

void NameGramWriter::finish() {
  if (!active_) return;
  active_ = false;
  // By UTF-8 bytes, which is the index's own order for all but ASCII letters.
  std::sort(grams_.begin(), grams_.end());
  std::sort(longGrams_.begin(), longGrams_.end());
  {
    // Many grams a statement: for entries this small, running a statement costs more than
    // adding to the index.
    constexpr int kMany = 64;
    const QString insert =
        QStringLiteral("INSERT OR IGNORE INTO t_person_gram(gram, 编号) VALUES ");
    const QStringList marks(kMany, QStringLiteral("(?, ?)"));
    BulkStatement many(db_, insert + marks.join(u','));
    BulkStatement one(db_, insert + marks.first());
    QVariantList values;
    values.reserve(2 * kMany);
    auto add = [&](QByteArray gram, qint64 id) {
      values << std::move(gram) << id;
      // Every 64 pairs (128 values) run as one statement: 150 grams make two such runs, leaving 22
      // pairs for the single-row statement below.
      if (values.size() == 2 * kMany) {
        many.run(values);
        values.clear();
      }
    };
    // The grams too long to keep in place are merged in by the same order.
    auto longer = longGrams_.begin();
    for (const Gram& gram : grams_) {
      // Long grams that sort before the current short one, by bytes then id, are written first,
      // which keeps the whole stream in one order.
      for (;
           longer != longGrams_.end() && std::pair(QByteArrayView(longer->first), longer->second) <
                                             std::pair(gram.text(), gram.id);
           ++longer)
        add(std::move(longer->first), longer->second);
      add(gram.text().toByteArray(), gram.id);
    }
    for (; longer != longGrams_.end(); ++longer) add(std::move(longer->first), longer->second);
    for (qsizetype at = 0; at < values.size(); at += 2) one.run({values[at], values[at + 1]});
  }
  // Assigning empty vectors frees the buffers before the trigger is recreated.
  grams_ = {};
  longGrams_ = {};
  Sql::exec(db_, NameGrams::createInsertTrigger());
}
