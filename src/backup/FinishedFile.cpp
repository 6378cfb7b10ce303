#include "backup/FinishedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "data/OutputFile.h"

namespace {

QString systemReason(int code) {
  return code == ENOSPC ? QStringLiteral("磁盘空间不足") : qt_error_string(code);
}

[[noreturn]] void fail(const QString& target, int code) {
  throw std::runtime_error(OutputFile::failure(target, systemReason(code)).toStdString());
}

// fsync of a file or, opened read-only, of a folder (which makes a rename durable).
int sync(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

}  // namespace

FinishedFile::FinishedFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath()) {
  const QFileInfo info(target_);
  // Hidden and with the process id, so neither a list of backups nor a second writer takes it
  // for a finished file.
  temporary_ = info.dir().filePath(QStringLiteral(".%1.%2.partial")
                                       .arg(info.fileName())
                                       .arg(QCoreApplication::applicationPid()));
}

FinishedFile::~FinishedFile() {
  if (committed_) return;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    QFile::remove(temporary_ + QLatin1String(suffix));
}

void FinishedFile::commit() {
  if (const int code = sync(temporary_)) fail(target_, code);
  if (std::rename(QFile::encodeName(temporary_).constData(),
                  QFile::encodeName(target_).constData()) != 0)
    fail(target_, errno);
  committed_ = true;
  if (const int code = sync(QFileInfo(target_).absolutePath())) fail(target_, code);
}
