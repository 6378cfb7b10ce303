#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "exporting/TableExport.h"

class QWidget;

// A window's 导出: asks for the file, writes it with a progress dialog that can stop it (a
// stopped export leaves no file), records it in the log (ExportLog) and tells the clerk how many
// rows went out. A failure is thrown on to the window's handler guard, which shows it.
namespace ListExport {

// Writes the window's rows to the path; nothing when progress stopped it.
using Writer =
    std::function<std::optional<qint64>(const QString& path, const TableExport::Progress&)>;

// `rows` is the number expected, for the progress bar; `criteria` says in words which rows
// they are, for the log. False when nothing was written.
bool run(QWidget* parent, const QString& suggestedName, qint64 rows, const QString& criteria,
         const Writer& write);

}  // namespace ListExport
