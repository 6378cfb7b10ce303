/*
 * Each chooser first hands the call to a replaceable function kept in a function-local static;
 * only when that is empty does it open Qt's own dialog, put under FileBrowsingGuard. chooseFile
 * also fixes the saved name's extension.
 */
#include "statistics/StatisticsDialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "shell/FileBrowsingGuard.h"

namespace StatisticsDialogs {
namespace {

PrinterChooser& printerChooser() {
  static PrinterChooser value;
  return value;
}

FileChooser& fileChooser() {
  static FileChooser value;
  return value;
}

}  // namespace

// A set chooser replaces the whole dialog, guard included, and its answer is returned as is.
bool choosePrinter(QPrinter& printer, QWidget* parent) {
  if (printerChooser()) return printerChooser()(printer, parent);
  // Its file-name box completes from a file list, and its browse button opens Qt's file dialog.
  FileBrowsingGuard::install();
  QPrintDialog dialog(&printer, parent);
  FileBrowsingGuard::protect(&dialog);
  return dialog.exec() == QDialog::Accepted;
}

QString chooseFile(QWidget* parent, const QString& extension, const QString& suggested) {
  if (fileChooser()) return fileChooser()(parent, extension, suggested);
  // Any extension other than "pdf" gets the PNG title and filter.
  const bool pdf = extension == QLatin1String("pdf");
  // Qt's own dialog, never the desktop's: only its file list can be kept from opening files.
  QFileDialog dialog(parent, pdf ? QStringLiteral("导出PDF") : QStringLiteral("导出图片"),
                     QString(),
                     pdf ? QStringLiteral("PDF (*.pdf)") : QStringLiteral("PNG图片 (*.png)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  FileBrowsingGuard::protect(&dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(suggested + QLatin1Char('.') + extension);
  // A cancel, or an accept with no file selected, gives an empty path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  QString path = dialog.selectedFiles().constFirst();
  // The extension is added when missing, compared without regard to case: "report" becomes
  // "report.pdf", while "Report.PDF" is kept.
  if (!path.isEmpty() && !path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
    path += QLatin1Char('.') + extension;
  return path;
}

void setPrinterChooser(PrinterChooser chooser) {
  printerChooser() = std::move(chooser);
}
void setFileChooser(FileChooser chooser) {
  fileChooser() = std::move(chooser);
}

}  // namespace StatisticsDialogs
