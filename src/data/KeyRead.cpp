#include "data/KeyRead.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>

#include "data/PostgresHandle.h"
#include "data/SqliteHandle.h"

void KeyRead::run(const QString& connection, const QString& source, const QString& sql,
                  const QVariantList& values) {
  Result result;
  {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isValid()) db = QSqlDatabase::cloneDatabase(source, connection);
    const bool wasOpen = db.isOpen();
    result.opened = wasOpen || db.open();
    if (!result.opened) result.error = db.lastError();
    if (result.opened && !wasOpen && PostgresHandle::of(db)) {
      // A search finding a twelfth of ten million persons marks most of the table's pages.
      // With the server's usual 4 MB the marks go by page, and every person of those pages is
      // looked at again: twenty seconds instead of two. Workers of its own would take the
      // cores the window's first part is read on, and gain this long read little.
      QSqlQuery(QStringLiteral("SET work_mem = '64MB'"), db);
      QSqlQuery(QStringLiteral("SET max_parallel_workers_per_gather = 0"), db);
    }
    PGcancel* cancel = nullptr;
    if (result.opened) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (sqlite3* handle = SqliteHandle::of(db)) {
        interrupt_ = [handle] { sqlite3_interrupt(handle); };
      } else if (PGconn* server = PostgresHandle::of(db)) {
        cancel = PQgetCancel(server);
        interrupt_ = [cancel] {
          char error[256];
          PQcancel(cancel, error, sizeof error);
        };
      }
    }
    if (result.opened && !stopped()) {
      QSqlQuery query(db);
      query.setForwardOnly(true);
      if (query.prepare(sql)) {
        for (const QVariant& value : values) query.addBindValue(value);
        if (query.exec())
          while (query.next()) result.keys.append(query.value(0).toLongLong());
      }
      result.error = query.lastError();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      interrupt_ = nullptr;
    }
    if (cancel) PQfreeCancel(cancel);
    // A connection lost or refused is made afresh by the next read.
    if (result.error.isValid()) db.close();
  }
  if (result.error.isValid()) result.keys.clear();
  std::sort(result.keys.begin(), result.keys.end());
  const std::lock_guard<std::mutex> lock(mutex_);
  result_ = std::move(result);
  done_ = true;
  ended_.notify_all();
}

bool KeyRead::waitFor(std::chrono::milliseconds patience) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_for(lock, patience, [this] { return done_; });
}

KeyRead::Result KeyRead::result() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

void KeyRead::stop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  if (interrupt_) interrupt_();
}

bool KeyRead::stopped() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}
