#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

#include "import/ImportLock.h"
#include "import/SheetCell.h"

class WorkbookFile;

// A row the database or the mapping did not take; the import stopped there.
struct ImportRefusal {
  int sheetRow = 0;   // as the sheet numbers its rows (the header is row 1)
  int position = -1;  // sheet column, 0 = A; -1 when no single column is to blame
  QString reason;
  int importedBefore = 0;
  int skippedBefore = 0;  // rows before it the register held already, value for value

  // The clerk's message, the same in the window and on the command line.
  QString text() const;
};

struct ImportResult {
  int imported = 0;
  // The first rows of the sheet that the register held already, value for value (the sheet
  // imported again after a refused row was fixed); they are passed over, not refused.
  int skipped = 0;
  std::optional<ImportRefusal> refusal;
  // The clerk stopped it: nothing was written.
  bool cancelled = false;

  // What an import that was not refused did, for the clerk: the rows added and the rows passed
  // over.
  QString summary() const;
};

// Adds sheet rows to t_person: one transaction, one prepared statement (on PostgreSQL, COPY of
// many rows at a time). The rows before a
// refused row are kept; the refused row and the rest are not written. A 编号 already taken
// refuses its row, unless the row and every one before it are in the register as they stand.
namespace PersonImporter {

// Called now and then with the rows done so far and the total.
using Progress = std::function<void(int done, int total)>;
// Asked after each batch of rows and before the commit: true stops the import, which then
// writes nothing, as if it had never started.
using Stop = std::function<bool()>;

// The log names the workbook by `fileName`. While another desk's import runs on a shared
// register, the import waits for it to end, and calls `waiting` meanwhile (ImportLock).
ImportResult importRows(const QSqlDatabase& db, const QList<SheetRow>& rows,
                        const Progress& progress = {}, const QString& fileName = {},
                        const ImportLock::Waiting& waiting = {}, const Stop& stop = {});
// Imports the workbook's person sheet while it is read, which takes little longer than the
// inserts alone; the result is that of importRows on PersonSheet::load(path). Throws
// ImportError, with nothing written, when the workbook cannot be imported at all. The total
// given to progress is the sheet's own estimate until the end (0 while unknown).
ImportResult importFile(const QSqlDatabase& db, const QString& path, const Progress& progress = {},
                        const ImportLock::Waiting& waiting = {});
// The same for a workbook opened before the connection (WorkbookFile::open), or in memory.
ImportResult importWorkbook(const QSqlDatabase& db, const WorkbookFile& file,
                            const Progress& progress = {}, const ImportLock::Waiting& waiting = {},
                            const Stop& stop = {});
ImportResult importWorkbook(const QSqlDatabase& db, const QByteArray& file, const QString& fileName,
                            const Progress& progress = {}, const ImportLock::Waiting& waiting = {});

}  // namespace PersonImporter
