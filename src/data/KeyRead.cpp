#include "data/KeyRead.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <QSqlQuery>
#include <algorithm>
#include <thread>

#include "data/DatabaseError.h"
#include "data/PostgresHandle.h"
#include "data/SqliteHandle.h"

namespace {

bool open(QSqlDatabase& db) {
  if (!db.open()) return false;
  if (PostgresHandle::of(db)) {
    // A search finding a twelfth of ten million persons marks most of the table's pages.
    // With the server's usual 4 MB the marks go by page, and every person of those pages is
    // looked at again: twenty seconds instead of two. Workers of its own would take the
    // cores the window's first part is read on, and gain this long read little.
    QSqlQuery(QStringLiteral("SET work_mem = '64MB'"), db);
    QSqlQuery(QStringLiteral("SET max_parallel_workers_per_gather = 0"), db);
  }
  return true;
}

}  // namespace

void KeyRead::run(const QString& connection, const QString& source, const QString& sql,
                  const QVariantList& values) {
  Result result;
  {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isValid()) db = QSqlDatabase::cloneDatabase(source, connection);
    // Only a session kept from before may have been ended unnoticed; a new one that fails
    // tells of the server as it is now.
    bool kept = db.isOpen();
    for (;;) {
      result = Result{};
      result.opened = db.isOpen() || open(db);
      if (!result.opened) {
        result.error = db.lastError();
        db.close();
        break;
      }
      read(db, sql, values, result);
      // A lost session is made afresh by the next read; one that only failed a statement (or
      // was stopped) is kept.
      if (result.lost) db.close();
      if (!result.lost || !kept || stopped()) break;
      kept = false;
    }
  }
  if (result.error.isValid()) result.keys.clear();
  std::sort(result.keys.begin(), result.keys.end());
  const std::lock_guard<std::mutex> lock(mutex_);
  result_ = std::move(result);
  done_ = true;
  ended_.notify_all();
}

void KeyRead::read(QSqlDatabase& db, const QString& sql, const QVariantList& values,
                   Result& result) {
  arm(db);
  if (!stopped()) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Preparing is a round trip of its own on a server, during which there is no statement
    // a cancel could end: a stop that came meanwhile is looked for again here.
    if (query.prepare(sql) && !stopped()) {
      for (const QVariant& value : values) query.addBindValue(value);
      if (query.exec())
        while (query.next()) result.keys.append(query.value(0).toLongLong());
    }
    result.error = query.lastError();
  }
  disarm();
  if (!result.error.isValid()) return;
  // The driver closes a session it finds gone by itself, sometimes with no more than a
  // failed write to say for it.
  const PGconn* server = PostgresHandle::of(db);
  result.lost =
      DatabaseError::fromSql(result.error).kind() == DatabaseError::Kind::ConnectionLost ||
      !db.isOpen() || (server && PQstatus(server) == CONNECTION_BAD);
}

void KeyRead::arm(const QSqlDatabase& db) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (sqlite3* handle = SqliteHandle::of(db)) {
    sqlite_ = handle;
  } else if (PGconn* server = PostgresHandle::of(db)) {
    cancel_ = std::shared_ptr<PGcancel>(PQgetCancel(server), [](PGcancel* cancel) {
      if (cancel) PQfreeCancel(cancel);
    });
    socket_ = PQsocket(server);
  }
}

void KeyRead::disarm() {
  const std::lock_guard<std::mutex> lock(mutex_);
  sqlite_ = nullptr;
  cancel_.reset();
  socket_ = -1;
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
  std::shared_ptr<PGcancel> cancel;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    if (sqlite_) sqlite3_interrupt(sqlite_);
    if (!cancel_) return;
    cancel = cancel_;
    ++cancelsUnderway_;
  }
  // libpq opens a blocking connection to the server for the cancel, without a timeout.
  std::thread([read = shared_from_this(), cancel] {
    char error[256];
    PQcancel(cancel.get(), error, sizeof error);
    const std::lock_guard<std::mutex> lock(read->mutex_);
    --read->cancelsUnderway_;
    read->ended_.notify_all();
  }).detach();
}

void KeyRead::abandon() {
  stop();
  const std::lock_guard<std::mutex> lock(mutex_);
  abandoned_ = true;
  // The session's own socket: the statement waiting on it fails at once, and the session is
  // closed after it. Valid while armed, as the connection is closed only after disarming.
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
  ended_.notify_all();
}

void KeyRead::settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  ended_.wait(lock, [this] { return abandoned_ || cancelsUnderway_ == 0; });
}

bool KeyRead::stopped() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}
