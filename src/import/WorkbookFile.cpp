#include "import/WorkbookFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include "import/ImportError.h"
#include "import/XlsxWorkbook.h"

namespace {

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

[[noreturn]] void unreadable(const QFile& file) {
  throw ImportError(QStringLiteral("无法读取文件%1：%2").arg(file.fileName(), file.errorString()));
}

QByteArray readRest(QFile& file, QByteArray bytes) {
  qsizetype done = bytes.size();
  bytes.resize(std::max(file.size(), qint64(done)));
  preferLargePages(bytes);
  while (done < bytes.size()) {
    const qint64 got = file.read(bytes.data() + done, bytes.size() - done);
    if (got < 0) unreadable(file);
    if (got == 0) break;  // the file became shorter meanwhile
    done += got;
  }
  bytes.truncate(done);
  return bytes;
}

// Opens path for reading without waiting: a pipe or a device would otherwise hold the import
// (and the window's check) until something writes to it, which may be never. Only a regular
// file is a workbook.
void openRegular(QFile& file, const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    throw ImportError(QStringLiteral("无法打开文件%1：%2").arg(path, qt_error_string(errno)));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw ImportError(
        QStringLiteral("%1不是普通文件（可能是管道、设备或文件夹），没有导入任何数据。").arg(path));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw ImportError(QStringLiteral("无法打开文件%1：%2").arg(path, file.errorString()));
  }
}

}  // namespace

WorkbookFile WorkbookFile::open(const QString& path) {
  if (path.isEmpty()) throw ImportError(QStringLiteral("请先在文件列表中选择要导入的Excel文件。"));
  QFile file(path);
  openRegular(file, path);
  WorkbookFile workbook;
  workbook.fileName_ = QFileInfo(path).fileName();
  QByteArray start = file.read(4);
  if (!workbook.isCsv() && XlsxWorkbook::hasSignature(start)) {
    workbook.zip_ = true;
    workbook.zipPath_ = path;
    return workbook;
  }
  workbook.bytes_ = readRest(file, std::move(start));
  workbook.zip_ = XlsxWorkbook::hasSignature(workbook.bytes_);
  return workbook;
}

WorkbookFile WorkbookFile::ofBytes(QByteArray bytes, QString fileName) {
  WorkbookFile workbook;
  workbook.fileName_ = std::move(fileName);
  workbook.bytes_ = std::move(bytes);
  workbook.zip_ = XlsxWorkbook::hasSignature(workbook.bytes_);
  return workbook;
}

bool WorkbookFile::isCsv() const {
  return fileName_.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}
