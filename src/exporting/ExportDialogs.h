#pragma once

#include <QString>
#include <functional>

class QWidget;

// Where an export goes: Qt's own save dialog (never the desktop's, whose file list would open
// files beside the database), behind a seam tests replace.
namespace ExportDialogs {

// Asks for the file; an empty path when the user cancels. `suggestedName` has no extension.
using FileChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;

// The chosen file, given the extension of the chosen filter (.xlsx or .csv) when the name
// typed has neither.
QString chooseFile(QWidget* parent, const QString& suggestedName);
// An empty function restores the real dialog.
void setFileChooser(FileChooser chooser);

}  // namespace ExportDialogs
