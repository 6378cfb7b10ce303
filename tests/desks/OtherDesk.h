#pragma once

#include <QSemaphore>
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "data/DatabaseLocation.h"

class QThread;

using DeskWork = std::function<void(const QSqlDatabase&)>;

// Another desk with a connection of its own, in a thread of its own (a connection belongs to
// the thread that opened it). It makes a change in a transaction and keeps it uncommitted
// until this desk's statement waits for it, then commits: the two desks meet in the database
// for certain. PostgreSQL shows the wait in its lock table; on SQLite the other desk commits
// at once, since the file's writer lock makes this desk wait in any case.
class OtherDesk {
 public:
  explicit OtherDesk(DatabaseLocation location);
  ~OtherDesk();

  enum class Release {
    WhenWaitedFor,  // commits as soon as this desk's statement waits for the change
    AtFinish,       // keeps the change uncommitted until finish(), however long this desk waits
  };

  // Returns once `change` has run, uncommitted. `waiter` is the backend this desk's statements
  // run on (PostgreSQL; see backendOf).
  void holdChange(const DeskWork& change, int waiter, Release release = Release::WhenWaitedFor);
  // After this desk's action: waits for the other desk to finish. True when this desk's
  // action did wait for the change (always true on SQLite, where it cannot be seen).
  bool finish();
  // What went wrong on the other desk, if anything.
  QString error() const { return error_; }

  static int backendOf(const QSqlDatabase& db);

 private:
  DatabaseLocation location_;
  std::unique_ptr<QThread> thread_;
  QSemaphore held_;
  std::atomic<bool> thisDeskDone_ = false;
  std::atomic<bool> sawWait_ = false;
  QString error_;
};

// Runs each piece of work on a desk of its own, all released at the same moment; returns when
// all are done, with the failures (empty when none).
QStringList runAtOnce(const DatabaseLocation& location, const QList<DeskWork>& work);
