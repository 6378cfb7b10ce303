/*
 * Runs a due SQLite copy on a worker thread and reports back through finished, queued onto this
 * object's thread, where the constructor's handler shows a failure unless shutdown has begun.
 */
#include "shell/StartupBackup.h"

#include <QThread>
#include <stdexcept>

#include "backup/DailyBackups.h"
#include "shell/BackupNotice.h"

StartupBackup::StartupBackup(QObject* parent) : QObject(parent) {
  connect(this, &StartupBackup::finished, this, [this](const QString&, const QString& failure) {
    if (!failure.isEmpty() && !stop_.load()) BackupNotice::failed(failure);
  });
}

StartupBackup::~StartupBackup() {
  // Set before waiting, so make(), which watches the flag, can give up instead of holding up
  // shutdown.
  stop_ = true;
  wait();
}

bool StartupBackup::startIfDue(const DatabaseLocation& location, const QDate& today) {
  // One copy per object: once a thread exists, later calls return false.
  if (location.engine != DatabaseLocation::Engine::Sqlite || thread_) return false;
  const DailyBackups backups(location.path);
  if (!backups.isDue(today)) return false;
  thread_.reset(QThread::create([this, backups, today] {
    QString path;
    QString failure;
    try {
      path = backups.make(today, &stop_);
    } catch (const std::runtime_error& error) {
      failure = QString::fromStdString(error.what());
    }
    // Told in the window thread, where message boxes live.
    QMetaObject::invokeMethod(
        this, [this, path, failure] { Q_EMIT finished(path, failure); }, Qt::QueuedConnection);
  }));
  thread_->start();
  return true;
}

void StartupBackup::wait() {
  if (thread_) thread_->wait();
}
