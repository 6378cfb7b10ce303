/*
 * Reads the person sheet of an .xls, .xlsx or .csv workbook, either whole (rowsOf, which load and
 * fromBytes call) or row by row (stream), and turns every read or format failure into an
 * ImportError worded for the clerk. readPersonSheet picks the reader: .xls bytes go through
 * WorkbookReader, and the other formats go through streamOther. Both paths feed AfterHeader, which
 * drops the header, fills gaps between rows with empty rows and cuts cells past kColumns. The
 * sheet's column count is checked with requireColumns only once reading has ended.
 */
#include "import/PersonSheet.h"

#include <algorithm>
#include <new>
#include <optional>

#include "import/CsvError.h"
#include "import/CsvSheet.h"
#include "import/ImportError.h"
#include "import/WorkbookError.h"
#include "import/WorkbookFile.h"
#include "import/WorkbookReader.h"
#include "import/XlsxWorkbook.h"

namespace PersonSheet {
namespace {

[[noreturn]] void noPersonSheet(const QString& fileName) {
  throw ImportError(
      QStringLiteral("工作簿%1中没有工作表%2，没有导入任何数据。").arg(fileName, kSheetName));
}

// Each CSV problem has its own message, naming the file and the place the reader reports.
[[noreturn]] void unreadableCsv(const QString& fileName, const CsvError& error) {
  const int where = error.where();
  switch (error.problem()) {
    case CsvError::Problem::UnclosedQuote:
      throw ImportError(QStringLiteral("%1第%2行以引号开始的字段没有结束的引号，其后各行都会并入"
                                       "这一个字段，没有导入任何数据。")
                            .arg(fileName)
                            .arg(where));
    case CsvError::Problem::Undecodable:
      throw ImportError(QStringLiteral("%1第%2行有无法识别的字节：文件不是完整的UTF-8、UTF-16，"
                                       "也不是GB18030编码，没有导入任何数据。请另存为UTF-8编码后"
                                       "再导入。")
                            .arg(fileName)
                            .arg(where));
    case CsvError::Problem::TooManyColumns:
      throw ImportError(QStringLiteral("%1第%2行超过%3列（工作表最多%3列），没有导入任何数据。")
                            .arg(fileName)
                            .arg(where)
                            .arg(CsvError::kMaxColumns));
    case CsvError::Problem::FieldTooLong:
      break;
  }
  // FieldTooLong leaves the switch and arrives here.
  throw ImportError(QStringLiteral("%1第%2行有一个字段超过%3个字符（一个单元格最多%3个字符），"
                                   "没有导入任何数据。")
                        .arg(fileName)
                        .arg(where)
                        .arg(CsvError::kMaxCellChars));
}

// Runs read on the workbook's person sheet (an .xls one; .xlsx and .csv files go to their own
// readers); whatever stops it becomes the clerk's ImportError.
template <typename Read, typename Other>
auto readPersonSheet(const WorkbookFile& file, Read read, Other other) {
  const QString& fileName = file.fileName();
  try {
    // The CSV and .xlsx readers run inside this try too, so their CsvError and WorkbookError reach
    // the same catches as the .xls reader's.
    if (file.isCsv() || file.isZip()) return other();
    const BiffWorkbook workbook = WorkbookReader::read(file.bytes());
    const int index = workbook.findSheet(kSheetName);
    // noPersonSheet throws, so read never receives a negative index.
    if (index < 0) noPersonSheet(fileName);
    return read(workbook, index);
  } catch (const CsvError& error) {
    unreadableCsv(fileName, error);
  } catch (const WorkbookError& error) {
    // Damaged leaves the switch and gets the generic damaged-workbook message below.
    switch (error.reason()) {
      case WorkbookError::Reason::NotAWorkbook:
        throw ImportError(
            QStringLiteral("%1不是Excel工作簿(.xls或.xlsx)，没有导入任何数据。").arg(fileName));
      case WorkbookError::Reason::OldFormat:
        throw ImportError(QStringLiteral("%1是Excel 4.0或更早版本的工作簿，请在Excel中另存为"
                                         "Excel 97-2003工作簿后再导入。")
                              .arg(fileName));
      case WorkbookError::Reason::UnknownCodePage:
        throw ImportError(QStringLiteral("工作簿%1的文字编码无法识别，请在Excel中另存为"
                                         "Excel 97-2003工作簿后再导入。")
                              .arg(fileName));
      case WorkbookError::Reason::Encrypted:
        throw ImportError(
            QStringLiteral("工作簿%1设有密码保护，请去掉密码后再导入。").arg(fileName));
      case WorkbookError::Reason::TooLarge:
        throw ImportError(QStringLiteral("工作簿%1超出导入的上限：%2，没有导入任何数据。")
                              .arg(fileName, QString::fromUtf8(error.what())));
      case WorkbookError::Reason::Damaged:
        break;
    }
    throw ImportError(
        QStringLiteral("工作簿%1已损坏或不完整，无法读取，没有导入任何数据。").arg(fileName));
  } catch (const std::bad_alloc&) {
    // Running out of memory while reading becomes a clerk's message, not a crash.
    throw ImportError(
        QStringLiteral("内存不足，无法读完工作簿%1，没有导入任何数据。").arg(fileName));
  }
}

// What a row read costs to hold, roughly, in bytes.
qsizetype heldSize(const SheetRow& row) {
  // The estimate adds 32 bytes plus two bytes per character for each non-empty text. A row of 3
  // cells with one 10-character text costs sizeof(SheetRow) + 3 * sizeof(SheetCell) + 52.
  qsizetype size = qsizetype(sizeof(SheetRow)) + row.cells.size() * qsizetype(sizeof(SheetCell));
  for (const SheetCell& cell : row.cells)
    if (!cell.text.isEmpty()) size += 32 + cell.text.size() * qsizetype(sizeof(QChar));
  return size;
}

// The person sheet of an .xlsx workbook, or the rows of a .csv file, row by row.
SheetStreamEnd streamOther(const WorkbookFile& file, const std::function<void(SheetRow&&)>& row,
                           const std::function<void(int)>& declaredRows) {
  // A .csv file gives no declared row count, so declaredRows is not passed on.
  if (file.isCsv()) return CsvSheet::stream(file.bytes(), row);
  std::optional<XlsxWorkbook> workbook;
  // An empty zipPath means the workbook is in memory; otherwise it is read from that path.
  if (file.zipPath().isEmpty())
    workbook.emplace(file.bytes());
  else
    workbook.emplace(file.zipPath());
  const int index = workbook->findSheet(kSheetName);
  if (index < 0) noPersonSheet(file.fileName());
  // Columns past the person's are counted, never kept.
  return workbook->streamSheet(index, row, declaredRows, kColumns);
}

// A sheet is held whole only when its rows come out of order (or it is an .xls): 300,000 persons
// of a dozen filled columns. With the shared strings at their bound, an import stays under 300 MB.
constexpr qsizetype kMaxHeldSheet = qsizetype(64) << 20;

[[noreturn]] void tooLargeToHold(const QString& fileName) {
  // Thrown from the collecting lambda in rowsOf as soon as the held estimate passes kMaxHeldSheet.
  throw ImportError(QStringLiteral("工作簿%1的工作表%2各行没有按顺序存放，按顺序读入需要的内存超过"
                                   "64 MB的上限，没有导入任何数据。请在Excel中打开并另存后再导入。")
                        .arg(fileName, kSheetName));
}

void requireColumns(int columnCount) {
  if (columnCount < kColumns)
    throw ImportError(QStringLiteral("工作表%1只有%2列，导入需要%3列，没有导入任何数据。")
                          .arg(kSheetName)
                          .arg(columnCount)
                          .arg(kColumns));
}

// Hands on the rows after the header (the first row holding a value), the rows between
// persons as rows without cells, each without the cells past the sheet's columns: no one reads
// them, and rows wait in queues.
class AfterHeader {
 public:
  explicit AfterHeader(const std::function<void(SheetRow&&)>& row) : row_(row) {}

  // The first row handed in is the header and only sets next_. With the header at index 0 and rows
  // 1 and 4 following, row 1 passes on, then rows 2 and 3 go out without cells before row 4, so
  // the callback sees indices without gaps. The gap filling needs rows in ascending index order:
  // rowsOf sorts them first, while stream passes on the reader's order and reports it as inOrder.
  void take(SheetRow&& row) {
    if (next_ < 0) {
      next_ = row.index + 1;
      return;
    }
    for (; next_ < row.index; ++next_) row_(SheetRow{next_, {}});
    next_ = row.index + 1;
    if (row.cells.size() > kColumns) row.cells.resize(kColumns);
    row_(std::move(row));
  }

 private:
  // Only a reference is kept, so the std::function given must outlive this object.
  const std::function<void(SheetRow&&)>& row_;
  int next_ = -1;
};

}  // namespace

QList<SheetRow> load(const QString& path) {
  return rowsOf(WorkbookFile::open(path));
}

QList<SheetRow> fromBytes(const QByteArray& file, const QString& fileName) {
  return rowsOf(WorkbookFile::ofBytes(file, fileName));
}

QList<SheetRow> rowsOf(const WorkbookFile& file) {
  Sheet sheet = readPersonSheet(
      file, [](const BiffWorkbook& workbook, int index) { return workbook.readSheet(index); },
      [&] {
        Sheet read;
        // Counts the estimated bytes of every row kept and throws before the row that would pass
        // 64 MiB is appended. The stable sort below keeps rows with the same index in their read
        // order.
        qsizetype held = 0;
        read.columnCount = streamOther(file,
                                       [&](SheetRow&& row) {
                                         held += heldSize(row);
                                         if (held > kMaxHeldSheet) tooLargeToHold(file.fileName());
                                         read.rows.append(std::move(row));
                                       },
                                       {})
                               .columnCount;
        // Rows in any order, as the .xls reader gives them.
        std::stable_sort(read.rows.begin(), read.rows.end(),
                         [](const SheetRow& a, const SheetRow& b) { return a.index < b.index; });
        return read;
      });
  // The column count is known only after every row has been read.
  requireColumns(sheet.columnCount);
  QList<SheetRow> rows;
  rows.reserve(sheet.rows.size());
  // Named rather than passed as a lambda, because AfterHeader keeps only a reference; a lambda
  // passed directly would become a temporary std::function that dies after the constructor.
  const std::function<void(SheetRow &&)> keep = [&](SheetRow&& row) {
    rows.append(std::move(row));
  };
  AfterHeader afterHeader(keep);
  for (SheetRow& row : sheet.rows) afterHeader.take(std::move(row));
  return rows;
}

bool stream(const QByteArray& file, const QString& fileName,
            const std::function<void(SheetRow&&)>& row, const std::function<void(int)>& expected) {
  return stream(WorkbookFile::ofBytes(file, fileName), row, expected);
}

bool stream(const WorkbookFile& file, const std::function<void(SheetRow&&)>& row,
            const std::function<void(int)>& expected) {
  AfterHeader afterHeader(row);
  const auto take = [&](SheetRow&& read) { afterHeader.take(std::move(read)); };
  const auto declared = [&](int rows) {
    // The header is one of them.
    if (expected) expected(std::max(0, rows - 1));
  };
  const SheetStreamEnd end = readPersonSheet(
      file,
      [&](const BiffWorkbook& workbook, int index) {
        return workbook.streamSheet(index, take, declared);
      },
      [&] { return streamOther(file, take, declared); });
  // By this point the rows have already gone to row, so a caller has to drop what it received when
  // this throws.
  requireColumns(end.columnCount);
  // Tells the caller whether the rows came in ascending order.
  return end.inOrder;
}

}  // namespace PersonSheet
