#include "reports/ReportDialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "shell/FileBrowsingGuard.h"

namespace ReportDialogs {
namespace {

PrinterChooser& printerChooser() {
  static PrinterChooser value;
  return value;
}

PdfFileChooser& pdfFileChooser() {
  static PdfFileChooser value;
  return value;
}

}  // namespace

bool choosePrinter(QPrinter& printer, int pageCount, QWidget* parent) {
  if (printerChooser()) return printerChooser()(printer, pageCount, parent);
  // Its file-name box completes from a file list, and its browse button opens Qt's file dialog.
  FileBrowsingGuard::install();
  QPrintDialog dialog(&printer, parent);
  FileBrowsingGuard::protect(&dialog);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setMinMax(1, qMax(1, pageCount));
  return dialog.exec() == QDialog::Accepted;
}

QString choosePdfFile(QWidget* parent) {
  if (pdfFileChooser()) return pdfFileChooser()(parent);
  // Qt's own dialog, never the desktop's: only its file list can be kept from opening files.
  QFileDialog dialog(parent, QStringLiteral("导出PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  FileBrowsingGuard::protect(&dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(QStringLiteral("失业人员登记表.pdf"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  QString path = dialog.selectedFiles().constFirst();
  if (!path.isEmpty() && !path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
    path += QStringLiteral(".pdf");
  return path;
}

void setPrinterChooser(PrinterChooser chooser) {
  printerChooser() = std::move(chooser);
}
void setPdfFileChooser(PdfFileChooser chooser) {
  pdfFileChooser() = std::move(chooser);
}

}  // namespace ReportDialogs
