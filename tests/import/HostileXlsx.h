#pragma once

#include <QByteArray>
#include <QString>

// Workbooks made in the test as a hostile sender would make them: a few kilobytes of zip that
// inflate to hundreds of megabytes of XML. Each is written to `path` as an .xlsx container with
// the sheet T_PERSON; false when it cannot be written.
namespace HostileXlsx {

// A workbook whose sheet holds `sheetData` (the rows inside <sheetData>) and whose shared
// strings part holds `sharedStrings` (the items inside <sst>), when not empty.
bool write(const QString& path, const QByteArray& sheetData, const QByteArray& sharedStrings = {});

// The header row and `rows` persons 1..rows as rows of inline texts, in descending order when
// `descending`; each row also has a value in the last column (XFD) when `lastColumn`.
QByteArray personRows(int rows, bool descending, bool lastColumn);

}  // namespace HostileXlsx
