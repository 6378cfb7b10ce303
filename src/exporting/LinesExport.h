#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "exporting/TableExport.h"

class QWidget;

// A small table held as lines of text (the heading first), such as the statistics window
// shows, written like the other lists: whole numbers as number cells, the rest as texts.
namespace LinesExport {

std::optional<qint64> write(const QString& path, const QString& sheetName,
                            const QList<QStringList>& lines,
                            const TableExport::Progress& progress = {});

// The window's 导出表格: asks for the file and writes the lines (see ListExport); the log
// names the table by its title.
void run(QWidget* parent, const QString& title, const QList<QStringList>& lines);

}  // namespace LinesExport
