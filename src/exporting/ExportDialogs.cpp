/*
 * Asks where an export goes, either through Qt's own save dialog or through a replacement function
 * when one is set. The dialog offers the workbook and CSV filters and starts on the suggested name
 * with .xlsx. It switches the default suffix when the filter changes, and after acceptance it adds
 * the chosen filter's extension when the path's suffix is neither xlsx nor csv.
 */
#include "exporting/ExportDialogs.h"

#include <QFileDialog>

#include "exporting/TableExport.h"
#include "shell/FileBrowsingGuard.h"

namespace ExportDialogs {
namespace {

// Lives for the whole process; while it holds an empty function, the real dialog is used.
FileChooser& fileChooser() {
  static FileChooser value;
  return value;
}

const QString kXlsxFilter = QStringLiteral("Excel工作簿 (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV文件，逗号分隔 (*.csv)");

}  // namespace

QString chooseFile(QWidget* parent, const QString& suggestedName) {
  // A set chooser answers in place of the dialog, and nothing below runs.
  if (fileChooser()) return fileChooser()(parent, suggestedName);
  QFileDialog dialog(parent, QStringLiteral("导出"), QString(),
                     kXlsxFilter + QStringLiteral(";;") + kCsvFilter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  FileBrowsingGuard::protect(&dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("xlsx"));
  dialog.selectFile(suggestedName + QStringLiteral(".xlsx"));
  // The filter decides the extension a name without one gets.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    dialog.setDefaultSuffix(f == kCsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx"));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  QString path = dialog.selectedFiles().constFirst();
  // setDefaultSuffix only covers names with no suffix at all, so a typed "report.txt" is caught
  // here and becomes "report.txt.csv" under the CSV filter.
  if (!path.isEmpty() && !TableExport::formatOf(path))
    path += dialog.selectedNameFilter() == kCsvFilter ? QStringLiteral(".csv")
                                                      : QStringLiteral(".xlsx");
  return path;
}

void setFileChooser(FileChooser chooser) {
  fileChooser() = std::move(chooser);
}

}  // namespace ExportDialogs
