#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Checks the workbook the clerk chose on a thread of its own, so that the import window keeps
// answering while a large sheet is read, and a file chosen next stops the check of the one
// before. The check reads the register through a connection of its own.
class BackgroundCheck : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundCheck(QObject* parent = nullptr);
  // Stops a check still running and waits for its thread.
  ~BackgroundCheck() override;
  BackgroundCheck(const BackgroundCheck&) = delete;
  BackgroundCheck& operator=(const BackgroundCheck&) = delete;

  // Stops the check before, then checks the file at `path`. `done` gets the clerk's text (the
  // summary and each problem, or why the file cannot be imported) on this object's thread,
  // unless start() or stop() came first. A failing database is reported as every handler's
  // failure is.
  // `progress` gets the rows checked so far and the rows expected (0 while unknown), now and
  // then, on this object's thread, while the check is still wanted.
  void start(const QString& path, std::function<void(const QString& text)> done,
             std::function<void(int rows, int expected)> progress = {});
  void stop();

 private:
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> stopped_;
  quint64 generation_ = 0;
  bool finished_ = true;  // the last check's text was delivered (or it was stopped)
};
