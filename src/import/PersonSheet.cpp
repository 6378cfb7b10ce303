#include "import/PersonSheet.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "import/CsvSheet.h"
#include "import/ImportError.h"
#include "import/WorkbookError.h"
#include "import/WorkbookReader.h"
#include "import/XlsxWorkbook.h"

namespace PersonSheet {
namespace {

bool isCsv(const QString& fileName) {
  return fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

[[noreturn]] void noPersonSheet(const QString& fileName) {
  throw ImportError(
      QStringLiteral("工作簿%1中没有工作表%2，没有导入任何数据。").arg(fileName, kSheetName));
}

// Runs read on the workbook's person sheet (an .xls one; .xlsx and .csv files go to their own
// readers); whatever stops it becomes the clerk's ImportError.
template <typename Read, typename Other>
auto readPersonSheet(const QByteArray& file, const QString& fileName, Read read, Other other) {
  try {
    if (isCsv(fileName) || XlsxWorkbook::hasSignature(file)) return other();
    const BiffWorkbook workbook = WorkbookReader::read(file);
    const int index = workbook.findSheet(kSheetName);
    if (index < 0) noPersonSheet(fileName);
    return read(workbook, index);
  } catch (const WorkbookError& error) {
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
      case WorkbookError::Reason::Damaged:
        break;
    }
    throw ImportError(
        QStringLiteral("工作簿%1已损坏或不完整，无法读取，没有导入任何数据。").arg(fileName));
  }
}

// The person sheet of an .xlsx workbook, or the rows of a .csv file, row by row.
SheetStreamEnd streamOther(const QByteArray& file, const QString& fileName,
                           const std::function<void(SheetRow&&)>& row,
                           const std::function<void(int)>& declaredRows) {
  if (isCsv(fileName)) return CsvSheet::stream(file, row);
  const XlsxWorkbook workbook(file);
  const int index = workbook.findSheet(kSheetName);
  if (index < 0) noPersonSheet(fileName);
  return workbook.streamSheet(index, row, declaredRows);
}

void requireColumns(int columnCount) {
  if (columnCount < kColumns)
    throw ImportError(QStringLiteral("工作表%1只有%2列，导入需要%3列，没有导入任何数据。")
                          .arg(kSheetName)
                          .arg(columnCount)
                          .arg(kColumns));
}

// Hands on the rows after the header (the first row holding a value), the rows between
// persons as rows without cells.
class AfterHeader {
 public:
  explicit AfterHeader(const std::function<void(SheetRow&&)>& row) : row_(row) {}

  void take(SheetRow&& row) {
    if (next_ < 0) {
      next_ = row.index + 1;
      return;
    }
    for (; next_ < row.index; ++next_) row_(SheetRow{next_, {}});
    next_ = row.index + 1;
    row_(std::move(row));
  }

 private:
  const std::function<void(SheetRow&&)>& row_;
  int next_ = -1;
};

// A workbook of tens of megabytes filled page by page costs a fault per 4 KB page; large pages
// (where the system grants them on request) cost one per 2 MB.
void preferLargePages(QByteArray& bytes) {
#ifdef Q_OS_LINUX
  const auto page = quintptr(sysconf(_SC_PAGESIZE));
  const auto begin = (quintptr(bytes.data()) + page - 1) & ~(page - 1);
  const auto end = (quintptr(bytes.data()) + quintptr(bytes.size())) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  Q_UNUSED(bytes);
#endif
}

}  // namespace

QByteArray readFile(const QString& path) {
  if (path.isEmpty()) throw ImportError(QStringLiteral("请先在文件列表中选择要导入的Excel文件。"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw ImportError(QStringLiteral("无法打开文件%1：%2").arg(path, file.errorString()));
  QByteArray bytes(file.size(), Qt::Uninitialized);
  preferLargePages(bytes);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const qint64 got = file.read(bytes.data() + done, bytes.size() - done);
    if (got < 0)
      throw ImportError(QStringLiteral("无法读取文件%1：%2").arg(path, file.errorString()));
    if (got == 0) break;  // the file became shorter meanwhile
    done += got;
  }
  bytes.truncate(done);
  return bytes;
}

QList<SheetRow> load(const QString& path) {
  return fromBytes(readFile(path), QFileInfo(path).fileName());
}

QList<SheetRow> fromBytes(const QByteArray& file, const QString& fileName) {
  Sheet sheet = readPersonSheet(
      file, fileName,
      [](const BiffWorkbook& workbook, int index) { return workbook.readSheet(index); },
      [&] {
        Sheet read;
        read.columnCount =
            streamOther(file, fileName, [&](SheetRow&& row) { read.rows.append(std::move(row)); },
                        {})
                .columnCount;
        // Rows in any order, as the .xls reader gives them.
        std::stable_sort(read.rows.begin(), read.rows.end(),
                         [](const SheetRow& a, const SheetRow& b) { return a.index < b.index; });
        return read;
      });
  requireColumns(sheet.columnCount);
  QList<SheetRow> rows;
  rows.reserve(sheet.rows.size());
  const std::function<void(SheetRow &&)> keep = [&](SheetRow&& row) {
    rows.append(std::move(row));
  };
  AfterHeader afterHeader(keep);
  for (SheetRow& row : sheet.rows) afterHeader.take(std::move(row));
  return rows;
}

bool stream(const QByteArray& file, const QString& fileName,
            const std::function<void(SheetRow&&)>& row, const std::function<void(int)>& expected) {
  AfterHeader afterHeader(row);
  const auto take = [&](SheetRow&& read) { afterHeader.take(std::move(read)); };
  const auto declared = [&](int rows) {
    // The header is one of them.
    if (expected) expected(std::max(0, rows - 1));
  };
  const SheetStreamEnd end = readPersonSheet(
      file, fileName,
      [&](const BiffWorkbook& workbook, int index) {
        return workbook.streamSheet(index, take, declared);
      },
      [&] { return streamOther(file, fileName, take, declared); });
  requireColumns(end.columnCount);
  return end.inOrder;
}

}  // namespace PersonSheet
