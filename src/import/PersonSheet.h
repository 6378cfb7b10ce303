#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "import/SheetCell.h"

class WorkbookFile;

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
QList<SheetRow> rowsOf(const WorkbookFile& file);

// The rows of fromBytes one at a time while the workbook is read, without keeping the sheet:
// expected is called first with the number of rows the sheet says it holds (when it says so;
// an .xlsx sheet that does not say has it estimated now and then as it is read), and row with
// each row. The ImportErrors of fromBytes can come after rows were handed on, as
// damage or too few columns show only at the sheet's end. Returns false when the workbook holds
// its rows out of order: the rows handed on are then not the sheet's, fromBytes has them.
bool stream(const WorkbookFile& file, const std::function<void(SheetRow&&)>& row,
            const std::function<void(int)>& expected = {});
bool stream(const QByteArray& file, const QString& fileName,
            const std::function<void(SheetRow&&)>& row,
            const std::function<void(int)>& expected = {});

}  // namespace PersonSheet
