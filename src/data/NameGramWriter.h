#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <vector>

// Keeps the name index for persons inserted in bulk. Its trigger would cost more than the
// insert of the person itself, so inside the caller's transaction the insert trigger is set
// aside and the grams of the new persons are gathered here; finish() writes them in the
// index's own order (far quicker than in the order of the persons) and puts the trigger back.
// It must come before the commit; a rollback brings the trigger back by itself. Does nothing
// where the database keeps no name index.
class NameGramWriter {
 public:
  explicit NameGramWriter(const QSqlDatabase& db);
  ~NameGramWriter();
  NameGramWriter(const NameGramWriter&) = delete;
  NameGramWriter& operator=(const NameGramWriter&) = delete;

  // The person with this 编号 was inserted with this name.
  void add(qint64 id, const QString& name);
  // The same with the name's grams from NameGrams::encodedOf, made on any thread.
  void addEncoded(qint64 id, const QList<QByteArray>& grams);
  void finish();

 private:
  QSqlDatabase db_;
  bool active_ = false;
  std::vector<std::pair<QByteArray, qint64>> grams_;
};
