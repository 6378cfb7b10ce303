#include "backup/FinishedFile.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "data/OutputFile.h"
#include "data/PrivateFiles.h"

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

bool isRunning(qint64 pid) {
  return pid == QCoreApplication::applicationPid() || ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Renames without ever replacing a file at `to`.
int renameIfAbsent(const QString& from, const QString& to) {
  if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                  QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0)
    return 0;
  return errno;
}

}  // namespace

FinishedFile::FinishedFile(const QString& target, Place place)
    : target_(QFileInfo(target).absoluteFilePath()), place_(place) {
  const QFileInfo info(target_);
  // Hidden and with the process id, so neither a list of backups nor a second writer takes it
  // for a finished file.
  temporary_ = info.dir().filePath(QStringLiteral(".%1.%2.partial")
                                       .arg(info.fileName())
                                       .arg(QCoreApplication::applicationPid()));
  const QString name = info.fileName();
  removeAbandoned(info.absolutePath(), [&name](const QString& other) { return other == name; });
  // Made here, empty and for the owner only, so that the writer (which keeps the mode of a file
  // it finds) never makes it readable by others. Where it cannot be made, the writer says why.
  QFile::remove(temporary_);
  PrivateFiles::createNew(temporary_);
}

void FinishedFile::removeAbandoned(const QString& folder,
                                   const std::function<bool(const QString&)>& isTarget) {
  static const QRegularExpression temporary(
      QStringLiteral("^\\.(.+)\\.(\\d+)\\.partial(?:-journal|-wal|-shm)?$"));
  const QDir dir(folder);
  for (const QString& name :
       dir.entryList({QStringLiteral(".*.partial*")}, QDir::Files | QDir::Hidden | QDir::System)) {
    const auto match = temporary.match(name);
    if (!match.hasMatch() || !isTarget(match.captured(1))) continue;
    bool ok = false;
    const qint64 pid = match.captured(2).toLongLong(&ok);
    if (ok && !isRunning(pid)) QFile::remove(dir.filePath(name));
  }
}

FinishedFile::~FinishedFile() {
  if (committed_) return;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    QFile::remove(temporary_ + QLatin1String(suffix));
}

void FinishedFile::commit() {
  if (const int code = sync(temporary_)) fail(target_, code);
  if (place_ == Place::OnlyIfAbsent) {
    if (const int code = renameIfAbsent(temporary_, target_)) {
      if (code == EEXIST)
        throw std::runtime_error(
            OutputFile::failure(target_, QStringLiteral("文件已被其他程序创建，未覆盖"))
                .toStdString());
      fail(target_, code);
    }
  } else if (std::rename(QFile::encodeName(temporary_).constData(),
                         QFile::encodeName(target_).constData()) != 0) {
    fail(target_, errno);
  }
  committed_ = true;
  if (const int code = sync(QFileInfo(target_).absolutePath())) fail(target_, code);
}
