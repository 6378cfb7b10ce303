#pragma once

#include <QSqlError>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// One read of the keys a statement selects, made by a KeyReader on its own thread and
// connection, so that a search finding hundreds of thousands of persons never holds the
// window. The window may wait for it a while, and stops it when the answer is no longer wanted.
class KeyRead {
 public:
  struct Result {
    QVector<qint64> keys;  // sorted
    bool opened = false;   // a second connection could be made
    QSqlError error;
  };

  // Reads on the calling thread, through the connection `connection` of that thread, made
  // from `source`'s settings when it is not there yet; a connection that failed is closed.
  void run(const QString& connection, const QString& source, const QString& sql,
           const QVariantList& values);
  // Whether the read ended within `patience`.
  bool waitFor(std::chrono::milliseconds patience);
  // What was read, once it ended.
  Result result();
  // Interrupts the statement if it still runs; the read then counts for nothing.
  void stop();
  bool stopped();

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool stopped_ = false;
  std::function<void()> interrupt_;  // set while the statement runs
  Result result_;
};
