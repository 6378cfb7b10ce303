#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class WorkbookFile;

// One thing found in a sheet before importing it. A problem stops the import at its row; a
// warning is for the clerk to look at and stops nothing.
struct ImportProblem {
  enum class Severity { Problem, Warning };

  Severity severity = Severity::Problem;
  int sheetRow = 0;   // as the sheet numbers its rows (the header is row 1)
  int position = -1;  // sheet column, 0 = A; -1 when no single column is to blame
  QString reason;

  // "工作表第3行E列（出生年月）：…", the same words as a refusal's.
  QString text() const;
};

// What a sheet would give if it were imported now.
struct ImportCheckReport {
  int rows = 0;           // the rows after the header
  int alreadyStored = 0;  // the first rows, in the register value for value: passed over
  QList<ImportProblem> problems;

  // Whether any problem (not a warning) would stop the import.
  bool stopsImport() const;
  // The number of rows, the rows passed over and the problems found, for the clerk.
  QString summary() const;
};

// Reads a whole sheet as the import would and lists every problem of every row, and each
// 编号 the register holds already or the sheet gives twice, without writing anything. Throws
// ImportError when the file cannot be imported at all.
class ImportCheck {
 public:
  explicit ImportCheck(const QSqlDatabase& db) : db_(db) {}

  ImportCheckReport run(const WorkbookFile& file) const;
  ImportCheckReport run(const QByteArray& file, const QString& fileName) const;
  // Called now and then with the rows checked so far and the rows the sheet is expected to
  // hold (0 while unknown).
  using Progress = std::function<void(int rows, int expected)>;

  // As run(file), asking `stopped` now and then: once it answers true the check ends at once
  // and gives nothing.
  std::optional<ImportCheckReport> runUnless(const WorkbookFile& file,
                                             const std::function<bool()>& stopped,
                                             const Progress& progress = {}) const;

 private:
  QSqlDatabase db_;
};
