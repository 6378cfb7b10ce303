#include "data/OutputFile.h"

#include "data/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <stdexcept>

namespace {

// The system's reason in the clerk's words where it is a common one.
QString reason(const QString& path, const QString& system) {
  static const std::pair<int, const char*> known[] = {{ENOSPC, "磁盘空间不足"},
                                                      {EDQUOT, "超出磁盘配额"},
                                                      {EACCES, "没有写入该文件夹的权限"},
                                                      {EPERM, "没有写入该文件夹的权限"},
                                                      {EROFS, "磁盘是只读的"},
                                                      {ENOENT, "文件夹不存在"},
                                                      {EISDIR, "该名称是一个文件夹"},
                                                      {EIO, "磁盘读写出错"}};
  for (const auto& [code, text] : known)
    if (system == qt_error_string(code)) return QString::fromUtf8(text);
  const QFileInfo target(path);
  if (target.isDir()) return QStringLiteral("该名称是一个文件夹");
  if (!target.dir().exists()) return QStringLiteral("文件夹不存在");
  if (QStorageInfo(target.dir()).isReadOnly()) return QStringLiteral("磁盘是只读的");
  if (target.exists() && !target.isWritable()) return QStringLiteral("该文件是只读的");
  if (!QFileInfo(target.absolutePath()).isWritable())
    return QStringLiteral("没有写入该文件夹的权限");
  return system.isEmpty() ? QStringLiteral("未知错误") : system;
}

}  // namespace

OutputFile::OutputFile(const QString& path) : path_(path), file_(path) {
  if (!file_.open(QIODevice::WriteOnly)) fail();
  // The owner's only, before anything is written (QSaveFile would give a new file the umask's
  // mode, a replaced one the earlier file's). A disk without modes (a FAT memory stick) keeps
  // its own, and the export goes on.
  PrivateFiles::restrict(file_.handle());
}

void OutputFile::commit() {
  if (!file_.commit()) fail();
}

QString OutputFile::failure(const QString& path, const QString& why) {
  QString text = QStringLiteral("无法写入文件%1：%2").arg(QDir::toNativeSeparators(path), why);
  if (QFileInfo(path).isFile()) text += QStringLiteral("，原有文件未改动");
  return text;
}

void OutputFile::fail() const {
  throw std::runtime_error(failure(path_, reason(path_, file_.errorString())).toStdString());
}
