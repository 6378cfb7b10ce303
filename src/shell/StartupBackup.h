#pragma once

#include <QDate>
#include <QObject>
#include <atomic>
#include <memory>

#include "data/DatabaseLocation.h"

class QThread;

// The day's first copy of a SQLite register, made at the first start after midnight in a
// thread of its own, so the login window does not wait for it. A failure is told once the copy
// gives up; leaving the program stops an unfinished copy, which then leaves no file.
class StartupBackup : public QObject {
  Q_OBJECT

 public:
  explicit StartupBackup(QObject* parent = nullptr);
  ~StartupBackup() override;

  // Starts the copy when the newest one is from before `today`; true when it started.
  bool startIfDue(const DatabaseLocation& location, const QDate& today);
  // Waits for the copy to end (tests).
  void wait();

 Q_SIGNALS:
  // After the copy ended: its path, or an empty path and the reason.
  void finished(const QString& path, const QString& failure);

 private:
  std::atomic<bool> stop_ = false;
  std::unique_ptr<QThread> thread_;
};
