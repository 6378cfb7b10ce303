#include "data/NameGramWriter.h"

#include <algorithm>

#include "data/BulkStatement.h"
#include "data/NameGrams.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace {

// The index compares grams as SQLite's NOCASE does: bytes of UTF-8 with ASCII letters folded.
QByteArray indexOrderKey(const QString& gram) {
  QByteArray key = gram.toUtf8();
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

}  // namespace

NameGramWriter::NameGramWriter(const QSqlDatabase& db) : db_(db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  if (!NameGrams::available(db)) return;
  Sql::exec(db,
            QStringLiteral("DROP TRIGGER %1").arg(QString::fromLatin1(NameGrams::kInsertTrigger)));
  active_ = true;
}

NameGramWriter::~NameGramWriter() = default;

void NameGramWriter::add(qint64 id, const QString& name) {
  if (!active_) return;
  for (QString& gram : NameGrams::of(name)) grams_.emplace_back(std::move(gram), id);
}

void NameGramWriter::finish() {
  if (!active_) return;
  active_ = false;
  std::vector<std::pair<QByteArray, qint64>> ordered;
  ordered.reserve(grams_.size());
  for (const auto& [gram, id] : grams_) ordered.emplace_back(indexOrderKey(gram), id);
  std::vector<std::size_t> order(grams_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return ordered[a] < ordered[b]; });
  {
    BulkStatement insert(
        db_, QStringLiteral("INSERT OR IGNORE INTO t_person_gram(gram, 编号) VALUES(?, ?)"));
    for (const std::size_t i : order) insert.run({grams_[i].first, grams_[i].second});
  }
  grams_.clear();
  Sql::exec(db_, NameGrams::createInsertTrigger());
}
