#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct pg_cancel;
struct sqlite3;

// One read of the keys a statement selects, made by a KeyReader on its own thread and
// connection, so that a search finding hundreds of thousands of persons never holds the
// window. The window may wait for it a while, and stops it when the answer is no longer wanted.
// Made as a shared_ptr: a cancel on its way to the server keeps it.
class KeyRead : public std::enable_shared_from_this<KeyRead> {
 public:
  struct Result {
    QVector<qint64> keys;  // sorted
    bool opened = false;   // a second connection could be made
    QSqlError error;
    bool lost = false;  // the error is the session's end (the server went away)
  };

  // Reads on the calling thread, through the connection `connection` of that thread, made
  // from `source`'s settings when it is not there yet; a connection that failed is closed.
  // A session kept from an earlier read that the server has ended meanwhile (a restart, an
  // administrator, an idle timeout) is opened afresh once, as the main connection is.
  void run(const QString& connection, const QString& source, const QString& sql,
           const QVariantList& values);
  // Whether the read ended within `patience`.
  bool waitFor(std::chrono::milliseconds patience);
  // What was read, once it ended.
  Result result();
  // Interrupts the statement if it still runs; the read then counts for nothing. Never waits
  // on the network: a server's cancel is sent from a thread of its own, as reaching the server
  // may take minutes when it stops answering.
  void stop();
  // As stop, and the statement's connection is cut here at once, for a reader closing for
  // good: a read waiting for a server that no longer answers ends now instead of at the
  // network's timeout.
  void abandon();
  bool stopped();
  // Waits, on the reading thread, until the cancels sent for this read have reached the
  // server, so that none of them lands on the next read of the same session. An abandoned
  // read waits for nothing.
  void settle();

 private:
  void read(QSqlDatabase& db, const QString& sql, const QVariantList& values, Result& result);
  void arm(const QSqlDatabase& db);
  void disarm();

  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool stopped_ = false;
  bool abandoned_ = false;
  // Set while the statement runs: how to interrupt it.
  sqlite3* sqlite_ = nullptr;
  std::shared_ptr<pg_cancel> cancel_;
  int socket_ = -1;
  int cancelsUnderway_ = 0;
  Result result_;
};
