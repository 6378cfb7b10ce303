/*
 * Runs an export end to end: it chooses the path, then shows an application-modal progress dialog
 * that the writer's callback updates and polls for a cancel. Only after a completed write does it
 * record the log line in the main database and report the count. A cancelled choice returns false
 * silently, while a cancelled write shows a notice first.
 */
#include "exporting/ListExport.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <limits>

#include "data/Database.h"
#include "exporting/ExportDialogs.h"
#include "exporting/ExportLog.h"
#include "shell/Messages.h"

namespace ListExport {
namespace {

// The bar counts in steps a QProgressDialog's int can hold, whatever the number of rows.
int step(qint64 rows, qint64 total) {
  if (total <= std::numeric_limits<int>::max()) return static_cast<int>(rows);
  // Beyond the int range the count is scaled: 1,500,000,000 of 3,000,000,000 rows gives
  // 1,073,741,823, half the bar.
  return static_cast<int>(rows * std::numeric_limits<int>::max() / total);
}

}  // namespace

bool run(QWidget* parent, const QString& suggestedName, qint64 rows, const QString& criteria,
         const Writer& write) {
  const QString path = ExportDialogs::chooseFile(parent, suggestedName);
  if (path.isEmpty()) return false;
  QProgressDialog progress(QStringLiteral("正在导出到%1…").arg(QFileInfo(path).fileName()),
                           QStringLiteral("取消"), 0, step(rows, rows), parent);
  progress.setObjectName(QStringLiteral("exportProgress"));
  progress.setWindowTitle(QStringLiteral("导出"));
  // Nothing else may change the register's windows while they are being written out.
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(500);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  const std::optional<qint64> written = write(path, [&](qint64 done) {
    // done is capped at rows, so a source yielding more than expected cannot push the bar past its
    // maximum; returning false asks the writer to stop.
    progress.setValue(step(std::min(done, rows), rows));
    return !progress.wasCanceled();
  });
  progress.close();
  if (!written) {
    Messages::show(QStringLiteral("导出已取消，没有写入文件"), QStringLiteral("提示"));
    return false;
  }
  // Reached only when the writer returned a count, so a stopped export leaves no log line.
  ExportLog::record(MainDatabase(), path, criteria, *written);
  Messages::show(QStringLiteral("已导出%1条记录到%2").arg(*written).arg(path),
                 QStringLiteral("提示"));
  return true;
}

}  // namespace ListExport
