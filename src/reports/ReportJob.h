#pragma once

#include <QDate>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include "data/DatabaseLocation.h"
#include "reports/ReportRange.h"

class RegistrationReport;

// Prints or writes the registration report on a thread of its own, over a connection of its
// own, so the window that asked goes on while the pages are painted. The caller watches the
// pages done and may cancel; the thread ends before this object does.
class ReportJob {
 public:
  // The work on the thread's own report (already read): returns the pages it painted.
  using Work = std::function<int(RegistrationReport& report)>;

  // `printedBy` is the account the pages name as having printed them.
  ReportJob(const DatabaseLocation& location, const ReportRange& range, QDate date,
            const QString& printedBy, Work work);
  ~ReportJob();
  ReportJob(const ReportJob&) = delete;
  ReportJob& operator=(const ReportJob&) = delete;

  int pagesDone() const { return done_; }
  // The pages to paint; 0 until the register has been read.
  int pagesTotal() const { return total_; }
  bool finished() const { return finished_; }
  // Asks the work to stop after the page it is painting.
  void cancel() { cancelled_ = true; }

  // Once finished: the pages painted, or nullopt when cancelled; rethrows what stopped the work.
  std::optional<int> result() const;

 private:
  void run(const DatabaseLocation& location, const ReportRange& range, QDate date,
           const QString& printedBy, const Work& work);

  std::atomic<int> done_ = 0;
  std::atomic<int> total_ = 0;
  std::atomic<bool> cancelled_ = false;
  std::atomic<bool> finished_ = false;
  // The thread's until finished_ is set.
  std::optional<int> pages_;
  std::exception_ptr error_;
  std::thread thread_;
};
