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

  // True while a guard on this connection (in this thread) has not finished.
  static bool isOpenOn(const QSqlDatabase& db);
  // How many units of work this process has committed, on any connection: a window that shows
  // rows compares it with the value it last read to know whether they may have changed.
  static quint64 commitCount();

 private:
  void finish(bool keep);

  QSqlDatabase db_;
  QString savepoint_;  // empty for the outermost guard
  bool finished_ = false;
};
