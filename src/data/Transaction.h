#pragma once

#include <QSqlDatabase>
#include <QString>

// One unit of work: commits when commit() is called, rolls back when it goes out of scope
// without it (an exception, an early return). Nested guards on the same connection become
// savepoints, so an inner failure undoes only the inner work.
class Transaction {
 public:
  explicit Transaction(const QSqlDatabase& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  void rollback();

 private:
  void finish(bool keep);

  QSqlDatabase db_;
  QString savepoint_;  // empty for the outermost guard
  bool finished_ = false;
};
