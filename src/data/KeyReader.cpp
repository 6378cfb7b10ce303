/*
 * Runs each reader's reads in order on one thread through a worker object; start() records a weak
 * reference to each read, and its result is posted back to the caller's context.
 */
#include "data/KeyReader.h"

#include <QMetaObject>
#include <atomic>

KeyReader::KeyReader() : worker_(new QObject) {
  static std::atomic<quint64> made{0};
  // A process-wide counter gives each reader its own connection name, such as key-reader-1.
  connection_ = QStringLiteral("key-reader-%1").arg(++made);
  worker_->moveToThread(&thread_);
  thread_.start();
}

KeyReader::~KeyReader() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Abandoning first cuts any read the thread is blocked in, so the blocking call below can run.
    for (const std::weak_ptr<KeyRead>& started : reads_)
      if (const std::shared_ptr<KeyRead> read = started.lock()) read->abandon();
  }
  const QString name = connection_;
  // The connection belongs to the reader's thread: it is closed there.
  QMetaObject::invokeMethod(
      worker_,
      [name] {
        { QSqlDatabase::database(name, false).close(); }
        QSqlDatabase::removeDatabase(name);
      },
      Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
  delete worker_;
}

std::shared_ptr<KeyRead> KeyReader::start(const QSqlDatabase& source, const QString& sql,
                                          const QVariantList& values, QObject* context,
                                          std::function<void(const KeyRead::Result&)> done) {
  auto read = std::make_shared<KeyRead>();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Ended reads are pruned so the list does not grow with every search.
    std::erase_if(reads_, [](const std::weak_ptr<KeyRead>& started) { return started.expired(); });
    reads_.push_back(read);
  }
  QMetaObject::invokeMethod(
      worker_, [read, connection = connection_, source = source.connectionName(), sql, values,
                context, done = std::move(done)] {
        read->run(connection, source, sql, values);
        read->settle();
        QMetaObject::invokeMethod(context, [read, done] {
          if (!read->stopped()) done(read->result());
        });
      });
  return read;
}
