#include "data/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace PrivateFiles {

int createNew(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return errno;
  // The umask may have taken bits off the mode asked for, never added any; this sets it whole.
  const int result = restrict(fd);
  ::close(fd);
  return result;
}

int restrict(int fd) {
  return ::fchmod(fd, kFileMode) == 0 ? 0 : errno;
}

bool createFolder(const QString& path) {
  const QFileInfo folder(path);
  if (folder.isDir()) return true;
  if (!QDir().mkpath(folder.absolutePath())) return false;
  const QByteArray name = QFile::encodeName(folder.absoluteFilePath());
  if (::mkdir(name.constData(), kFolderMode) == 0) ::chmod(name.constData(), kFolderMode);
  return QFileInfo(path).isDir();
}

}  // namespace PrivateFiles
