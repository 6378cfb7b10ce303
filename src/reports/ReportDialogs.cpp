#include "reports/ReportDialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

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
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setMinMax(1, qMax(1, pageCount));
  return dialog.exec() == QDialog::Accepted;
}

QString choosePdfFile(QWidget* parent) {
  if (pdfFileChooser()) return pdfFileChooser()(parent);
  QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("导出PDF"),
                                              QStringLiteral("失业人员登记表.pdf"),
                                              QStringLiteral("PDF (*.pdf)"));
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
