/*
 * Writes one audit line for a finished export inside its own Transaction, naming the file by its
 * absolute native path and the rows by criteria and count.
 */
#include "exporting/ExportLog.h"

#include <QDir>
#include <QFileInfo>

#include "data/AuditLog.h"
#include "data/Transaction.h"

namespace ExportLog {

void record(const QSqlDatabase& db, const QString& path, const QString& criteria, qint64 rows) {
  Transaction transaction(db);
  // Example: empty criteria and 120 rows give the detail "全部；120行".
  AuditLog(db).record(AuditLog::kExported, fileText(path),
                      QStringLiteral("%1；%2行")
                          .arg(criteria.isEmpty() ? QStringLiteral("全部") : criteria)
                          .arg(rows));
  transaction.commit();
}

QString fileText(const QString& path) {
  return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace ExportLog
