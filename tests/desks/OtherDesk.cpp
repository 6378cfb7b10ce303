#include "desks/OtherDesk.h"

#include <QThread>
#include <exception>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace {

QString describe(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

// True when `waiter` waits for a lock this connection holds. The lock manager is read live,
// unlike the activity views, which keep one snapshot per transaction.
bool blocks(const QSqlDatabase& db, int waiter) {
  return Sql::scalar(db, QStringLiteral("SELECT pg_backend_pid() = ANY(pg_blocking_pids(?))"),
                     {waiter})
      .toBool();
}

}  // namespace

OtherDesk::OtherDesk(DatabaseLocation location) : location_(std::move(location)) {}

OtherDesk::~OtherDesk() {
  finish();
}

int OtherDesk::backendOf(const QSqlDatabase& db) {
  if (!Database::isPostgres(db)) return 0;
  return Sql::scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
}

void OtherDesk::holdChange(const DeskWork& change, int waiter, Release release) {
  thread_.reset(QThread::create([this, change, waiter, release] {
    const QString name = QStringLiteral("other desk");
    bool released = false;
    try {
      const QSqlDatabase db = Database::open(location_, name);
      Transaction transaction(db);
      change(db);
      held_.release();
      released = true;
      if (Database::isPostgres(db)) {
        while (!thisDeskDone_) {
          if (blocks(db, waiter)) {
            sawWait_ = true;
            if (release == Release::WhenWaitedFor) break;
          }
          QThread::yieldCurrentThread();
        }
      } else {
        sawWait_ = true;
      }
      transaction.commit();
    } catch (const std::exception& failure) {
      error_ = describe(failure);
    }
    if (!released) held_.release();
    Database::close(name);
  }));
  thread_->start();
  held_.acquire();
}

bool OtherDesk::finish() {
  if (!thread_) return false;
  thisDeskDone_ = true;
  thread_->wait();
  thread_.reset();
  return sawWait_;
}

QStringList runAtOnce(const DatabaseLocation& location, const QList<DeskWork>& work) {
  QSemaphore ready;
  QSemaphore gate;
  QList<QString> failures(work.size());
  std::vector<std::unique_ptr<QThread>> threads;
  for (qsizetype i = 0; i < work.size(); ++i) {
    threads.emplace_back(QThread::create([&, i] {
      const QString name = QStringLiteral("desk %1").arg(i + 2);
      {
        QSqlDatabase db;
        try {
          db = Database::open(location, name);
        } catch (const std::exception& failure) {
          failures[i] = describe(failure);
        }
        ready.release();
        gate.acquire();
        try {
          if (db.isOpen()) work.at(i)(db);
        } catch (const std::exception& failure) {
          failures[i] = describe(failure);
        }
      }
      Database::close(name);
    }));
    threads.back()->start();
  }
  ready.acquire(int(work.size()));
  gate.release(int(work.size()));
  for (auto& thread : threads) thread->wait();
  QStringList result;
  for (const QString& failure : failures)
    if (!failure.isEmpty()) result << failure;
  return result;
}
