/*
 * Runs the given work on a RegistrationReport in a thread started by the constructor, over a
 * read-only connection that thread opens and closes. The atomics carry progress and cancellation
 * between threads. The destructor cancels and joins before members go.
 */
#include "reports/ReportJob.h"

#include <QSqlDatabase>

#include "data/Database.h"
#include "reports/RegistrationReport.h"

ReportJob::ReportJob(const DatabaseLocation& location, const ReportRange& range, QDate date,
                     const QString& printedBy, Work work) {
  thread_ = std::thread([this, location, range, date, printedBy, work = std::move(work)] {
    run(location, range, date, printedBy, work);
  });
}

// Cancelling first makes a running work stop after its current page, so the join does not wait for
// the whole report.
ReportJob::~ReportJob() {
  cancel();
  thread_.join();
}

void ReportJob::run(const DatabaseLocation& location, const ReportRange& range, QDate date,
                    const QString& printedBy, const Work& work) {
  // Connections belong to the thread that opens them: one of its own, named after this job.
  static std::atomic<int> jobs = 0;
  // The counter gives each job its own connection name, e.g. the third job uses
  // velmora-report-job-3.
  const QString connection = QStringLiteral("velmora-report-job-%1").arg(++jobs);
  try {
    {
      QSqlDatabase db = Database::open(location, connection, Database::Missing::Refuse,
                                       Database::Access::ReadOnly);
      RegistrationReport report(db, date);
      report.setRange(range);
      report.reload(date);
      report.setPrintedBy(printedBy);
      total_ = report.pageCount();
      report.setProgress([this](int done, int total) {
        done_ = done;
        total_ = total;
        return !cancelled_;
      });
      pages_ = work(report);
    }
    // The inner scope has already destroyed the QSqlDatabase handle and the report, so the
    // connection is closed with nothing still using it.
    Database::close(connection);
  } catch (const ReportCancelled&) {
    Database::close(connection);
  } catch (...) {
    error_ = std::current_exception();
    Database::close(connection);
  }
  finished_ = true;
}

std::optional<int> ReportJob::result() const {
  if (error_) std::rethrow_exception(error_);
  return pages_;
}
