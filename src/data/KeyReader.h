#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "data/KeyRead.h"

// A thread with a connection of its own (a clone of the window's, made at the first read and
// kept), on which a grid reads the keys of its searches one after another. Keeping the
// connection spares each search the opening of one, which costs tens of milliseconds on a
// server.
class KeyReader {
 public:
  KeyReader();
  // Abandons the reads not yet ended, so that none waits for the network, and closes the
  // connection.
  ~KeyReader();
  KeyReader(const KeyReader&) = delete;
  KeyReader& operator=(const KeyReader&) = delete;

  // Queues a read of `sql`'s keys from the database of `source`; `done` runs on `context`'s
  // thread when it ends, unless it was stopped. `context` must outlive this reader.
  std::shared_ptr<KeyRead> start(const QSqlDatabase& source, const QString& sql,
                                 const QVariantList& values, QObject* context,
                                 std::function<void(const KeyRead::Result&)> done);

 private:
  QThread thread_;
  QObject* worker_;  // lives on thread_
  QString connection_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<KeyRead>> reads_;  // started, perhaps not ended
};
