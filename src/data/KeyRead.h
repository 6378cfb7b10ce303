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

class QObject;
class QSqlDatabase;

// The keys a statement selects, read on a thread and a connection of their own (a clone of
// the window's), so that a search finding hundreds of thousands of persons never holds the
// window. The window may wait for it a while, and stops it when the answer is no longer wanted.
class KeyRead {
 public:
  struct Result {
    QVector<qint64> keys;  // sorted
    bool opened = false;   // a second connection could be made
    QSqlError error;
  };

  // Starts the read; `done` runs on `context`'s thread when it ends, unless it was stopped or
  // `context` is gone by then.
  static std::shared_ptr<KeyRead> start(const QSqlDatabase& source, const QString& sql,
                                        const QVariantList& values, QObject* context,
                                        std::function<void(const Result&)> done);
  // Whether the read ended within `patience`.
  bool waitFor(std::chrono::milliseconds patience);
  // What was read, once it ended.
  Result result();
  // Interrupts the statement if it still runs; `done` is not called.
  void stop();

 private:
  void run(const QString& source, const QString& sql, const QVariantList& values);
  bool stopped();

  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool stopped_ = false;
  std::function<void()> interrupt_;  // set while the statement runs
  Result result_;
};
