/*
 * Writes one audit-log entry per report that went out. The details hold the range in words, an
 * optional 1-based page span and the page count, recorded inside a transaction of its own.
 */
#include "reports/ReportLog.h"

#include <QDir>
#include <QFileInfo>

#include "data/AuditLog.h"
#include "data/Transaction.h"

namespace ReportLog {
namespace {

void record(const QSqlDatabase& db, const QString& action, const QString& where,
            const ReportRange& range, int pages, std::optional<Pages> only) {
  QString details = range.words();
  if (only) details += QStringLiteral("，第%1至%2页").arg(only->from).arg(only->to);
  details += QStringLiteral("；%1页").arg(pages);
  Transaction transaction(db);
  AuditLog(db).record(action, where, details);
  transaction.commit();
}

}  // namespace

void recordPdf(const QSqlDatabase& db, const QString& path, const ReportRange& range, int pages,
               std::optional<Pages> only) {
  // The file is logged by its absolute path in the platform's separators.
  record(db, AuditLog::kReportPdf, QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
         range, pages, only);
}

void recordPrinted(const QSqlDatabase& db, const QString& printer, const ReportRange& range,
                   int pages, std::optional<Pages> only) {
  record(db, AuditLog::kReportPrinted, printer, range, pages, only);
}

}  // namespace ReportLog
