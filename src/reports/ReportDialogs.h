#pragma once

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

// The report window's two dialogs, behind seams that tests replace so no modal dialog opens.
namespace ReportDialogs {

// Sets up the printer (the platform's print dialog); false when the user cancels.
using PrinterChooser = std::function<bool(QPrinter& printer, int pageCount, QWidget* parent)>;
// Asks where to save the PDF; an empty path when the user cancels.
using PdfFileChooser = std::function<QString(QWidget* parent)>;

bool choosePrinter(QPrinter& printer, int pageCount, QWidget* parent);
QString choosePdfFile(QWidget* parent);

// An empty function restores the real dialog.
void setPrinterChooser(PrinterChooser chooser);
void setPdfFileChooser(PdfFileChooser chooser);

}  // namespace ReportDialogs
