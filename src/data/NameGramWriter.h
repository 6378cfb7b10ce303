#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

class BulkStatement;

// Keeps the name index for persons inserted in bulk. Its trigger would cost more than the
// insert of the person itself, so inside the caller's transaction the insert trigger is set
// aside and the grams of each new person are written here; finish() puts the trigger back and
// must come before the commit (a rollback brings the trigger back by itself). Does nothing
// where the database keeps no name index.
class NameGramWriter {
 public:
  explicit NameGramWriter(const QSqlDatabase& db);
  ~NameGramWriter();
  NameGramWriter(const NameGramWriter&) = delete;
  NameGramWriter& operator=(const NameGramWriter&) = delete;

  // The person with this 编号 was inserted with this name.
  void add(qint64 id, const QString& name);
  void finish();

 private:
  QSqlDatabase db_;
  std::unique_ptr<BulkStatement> insert_;
};
