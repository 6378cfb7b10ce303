#pragma once

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

// The statistics window's dialogs, behind seams that tests replace so no modal dialog opens.
namespace StatisticsDialogs {

// Sets up the printer (the platform's print dialog); false when the user cancels.
using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
// Asks where to save a file of the given kind ("pdf", "png"); an empty path when cancelled.
using FileChooser =
    std::function<QString(QWidget* parent, const QString& extension, const QString& suggested)>;

bool choosePrinter(QPrinter& printer, QWidget* parent);
QString chooseFile(QWidget* parent, const QString& extension, const QString& suggested);

// An empty function restores the real dialog.
void setPrinterChooser(PrinterChooser chooser);
void setFileChooser(FileChooser chooser);

}  // namespace StatisticsDialogs
