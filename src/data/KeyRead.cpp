#include "data/KeyRead.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>

#include "data/PostgresHandle.h"
#include "data/SqliteHandle.h"

std::shared_ptr<KeyRead> KeyRead::start(const QSqlDatabase& source, const QString& sql,
                                        const QVariantList& values, QObject* context,
                                        std::function<void(const Result&)> done) {
  auto read = std::make_shared<KeyRead>();
  // A thread of its own, not a shared pool: a read still ending never delays the next one.
  QThread* thread = QThread::create(
      [read, name = source.connectionName(), sql, values] { read->run(name, sql, values); });
  QObject::connect(thread, &QThread::finished, context, [read, done = std::move(done)] {
    if (!read->stopped()) done(read->result());
  });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  return read;
}

void KeyRead::run(const QString& source, const QString& sql, const QVariantList& values) {
  static std::atomic<quint64> made{0};
  const QString name = QStringLiteral("key-read-%1").arg(++made);
  Result result;
  {
    QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
    result.opened = db.open();
    if (!result.opened) result.error = db.lastError();
    PGcancel* cancel = nullptr;
    if (result.opened) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (sqlite3* handle = SqliteHandle::of(db)) {
        interrupt_ = [handle] { sqlite3_interrupt(handle); };
      } else if (PGconn* connection = PostgresHandle::of(db)) {
        cancel = PQgetCancel(connection);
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
  }
  QSqlDatabase::removeDatabase(name);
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
