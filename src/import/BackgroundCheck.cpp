/*
 * Runs an import check on a worker thread and posts its outcome back to this object's thread
 * through queued calls. A generation number, raised by every stop(), makes queued results and
 * progress from an older check drop out on arrival. A shared atomic flag lets the running check
 * end early. stop() joins the thread before start() launches the next one, so at most one worker
 * exists.
 */
#include "import/BackgroundCheck.h"

#include <QStringList>

#include "data/SideConnection.h"
#include "import/ImportCheck.h"
#include "import/ImportError.h"
#include "import/WorkbookFile.h"
#include "shell/HandlerGuard.h"

BackgroundCheck::BackgroundCheck(QObject* parent) : QObject(parent) {}

BackgroundCheck::~BackgroundCheck() {
  stop();
}

void BackgroundCheck::stop() {
  // Raised first, so a result the old thread already queued fails its generation test when it
  // arrives.
  ++generation_;
  if (stopped_) stopped_->store(true);
  // One check at a time: its connection has one name.
  if (thread_.joinable()) thread_.join();
  stopped_.reset();
  finished_ = true;
}

void BackgroundCheck::start(const QString& path, std::function<void(const QString&)> done,
                            std::function<void(int, int)> progress) {
  stop();
  const quint64 generation = generation_;
  // Shared with the lambda, so the thread still reads a live flag after stop() resets stopped_.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  stopped_ = stopped;
  finished_ = false;
  thread_ = std::thread(
      [this, path, stopped, generation, done = std::move(done), progress = std::move(progress)] {
        const auto tell = [&](int rows, int expected) {
          if (!progress || stopped->load()) return;
          QMetaObject::invokeMethod(
              this,
              [this, generation, rows, expected, progress] {
                // Progress for a check that was replaced, stopped or already delivered is dropped.
                if (generation == generation_ && !finished_) progress(rows, expected);
              },
              Qt::QueuedConnection);
        };
        QString text;
        std::exception_ptr failure;
        try {
          const WorkbookFile file = WorkbookFile::open(path);
          const SideConnection connection;
          const std::optional<ImportCheckReport> report =
              ImportCheck(connection.db())
                  .runUnless(
                      file, [&] { return stopped->load(); }, tell);
          // No report means the check saw the stop flag; nothing is delivered.
          if (!report) return;
          QStringList lines{report->summary()};
          for (const ImportProblem& problem : report->problems) lines << problem.text();
          text = lines.join(u'\n');
        } catch (const ImportError& error) {
          text = error.message();
        } catch (...) {
          // Any other exception crosses threads and is rethrown on this object's thread inside
          // runGuarded.
          failure = std::current_exception();
        }
        if (stopped->load()) return;
        // Delivered through the event loop; dropped if this object is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, generation, text, failure, done] {
              if (generation != generation_) return;
              // Set before done() runs, so progress still queued behind the result is dropped.
              finished_ = true;
              if (failure)
                runGuarded([&] { std::rethrow_exception(failure); });
              else
                done(text);
            },
            Qt::QueuedConnection);
      });
}
