#pragma once

#include <QSqlDatabase>
#include <QString>

// The log's line for personal data written out to a file: which file, which persons (the
// criteria in words) and how many rows. Written once the file is whole, in a transaction of its
// own, so a stopped or failed export leaves no line.
namespace ExportLog {

// `criteria` empty stands for every row ("全部").
void record(const QSqlDatabase& db, const QString& path, const QString& criteria, qint64 rows);

// The file as the log names it: its whole path.
QString fileText(const QString& path);

}  // namespace ExportLog
