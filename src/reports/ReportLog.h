#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "reports/ReportRange.h"

// The log's line for the registration report leaving the program, as a PDF file or on paper:
// where to (the file, or the printer), which persons (the range in words) and how many pages.
// Written once the pages are out, in a transaction of its own, so a stopped or failed report
// leaves no line.
namespace ReportLog {

// Pages from..to (1-based) of the report, when only those were printed.
struct Pages {
  int from = 0;
  int to = 0;
};

void recordPdf(const QSqlDatabase& db, const QString& path, const ReportRange& range, int pages,
               std::optional<Pages> only = std::nullopt);
void recordPrinted(const QSqlDatabase& db, const QString& printer, const ReportRange& range,
                   int pages, std::optional<Pages> only = std::nullopt);

}  // namespace ReportLog
