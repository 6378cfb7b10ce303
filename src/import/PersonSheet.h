#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "import/SheetCell.h"

// The person rows of a workbook: the sheet T_PERSON, its first row a header, then one person
// per row with twenty columns taken by position. Throws ImportError when the file cannot be
// imported (not a workbook, no such sheet, too few columns).
namespace PersonSheet {

inline constexpr int kColumns = 20;
inline const QString kSheetName = QStringLiteral("T_PERSON");

// The rows after the header, in sheet order; an empty row inside the sheet is kept as a row
// without cells, as it stands between persons.
QList<SheetRow> load(const QString& path);
QList<SheetRow> fromBytes(const QByteArray& file, const QString& fileName);

}  // namespace PersonSheet
