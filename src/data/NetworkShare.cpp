/*
 * Tells whether a path lies on a network file system. holding() probes the file itself or, when it
 * does not exist yet, the folder it would be made in. It asks the probe set by setProbe() or, when
 * none is set, statfs, with both the swap and the call under one lock. kindOf() then names the
 * file system from its f_type value; for the value the code treats as FUSE, the type name comes
 * from /proc/self/mountinfo and counts only when it is in a fixed list. refusal() and warning()
 * put the path and that name into the clerk's messages.
 */
#include "data/NetworkShare.h"

#include <sys/vfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace NetworkShare {
namespace {

constexpr quint32 kFuse = 0x65735546;

// Built once, on first call; several values may carry one name, so two keys both give "AFS".
const QHash<quint32, QString>& networkTypes() {
  static const QHash<quint32, QString> value = {
      {0x6969, QStringLiteral("NFS")},        {0x517B, QStringLiteral("SMB")},
      {0xFF534D42, QStringLiteral("CIFS")},   {0xFE534D42, QStringLiteral("SMB2")},
      {0x5346414F, QStringLiteral("AFS")},    {0x6B414653, QStringLiteral("AFS")},
      {0x73757245, QStringLiteral("Coda")},   {0x564C, QStringLiteral("NCP")},
      {0x01021997, QStringLiteral("9P")},     {0x00C36400, QStringLiteral("Ceph")},
      {0x0BD00BD0, QStringLiteral("Lustre")},
  };
  return value;
}

// FUSE carries local file systems too (ntfs-3g, exfat): only these reach another machine.
const QStringList& networkFuseNames() {
  static const QStringList value = {
      QStringLiteral("sshfs"),      QStringLiteral("rclone"),    QStringLiteral("s3fs"),
      QStringLiteral("gcsfuse"),    QStringLiteral("curlftpfs"), QStringLiteral("glusterfs"),
      QStringLiteral("gvfsd-fuse"), QStringLiteral("smbnetfs"),  QStringLiteral("afpfs"),
      QStringLiteral("ceph-fuse"),  QStringLiteral("davfs"),     QStringLiteral("juicefs"),
  };
  return value;
}

// The mount table escapes a space, tab, newline and backslash in octal.
QString unescape(const QString& field) {
  QString result;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field.at(i) == QLatin1Char('\\') && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        result += QChar(code);
        i += 3;
        continue;
      }
    }
    result += field.at(i);
  }
  return result;
}

// The root holds every path; the other prefixes are tested with a trailing slash, so "/mnt/ab"
// does not count as lying under "/mnt/a".
bool lies(const QString& path, const QString& mountPoint) {
  return mountPoint == QLatin1String("/") || path == mountPoint ||
         path.startsWith(mountPoint + QLatin1Char('/'));
}

// statfs failing gives nullopt, so holding() treats the path as unknown rather than local;
// mountinfo is only read for the FUSE type.
std::optional<FileSystem> systemProbe(const QString& path) {
  struct statfs info {};
  if (::statfs(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  FileSystem result;
  result.type = static_cast<quint32>(info.f_type);
  if (result.type == kFuse) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (table.open(QIODevice::ReadOnly))
      result.fuseName =
          fuseNameAt(QString::fromLocal8Bit(table.readAll()), QFileInfo(path).canonicalFilePath());
  }
  return result;
}

// Shared by holding() and setProbe(), so a probe is never replaced while it is being called.
QMutex& probeLock() {
  static QMutex value;
  return value;
}

Probe& currentProbe() {
  static Probe value;
  return value;
}

}  // namespace

// The f_type table is checked first; a FUSE mount counts only when its name is listed, so ntfs-3g
// gives nullopt.
std::optional<QString> kindOf(const FileSystem& fileSystem) {
  if (const auto found = networkTypes().constFind(fileSystem.type);
      found != networkTypes().constEnd())
    return *found;
  if (fileSystem.type == kFuse && networkFuseNames().contains(fileSystem.fuseName))
    return fileSystem.fuseName;
  return std::nullopt;
}

QString fuseNameAt(const QString& mountTable, const QString& path) {
  // Lines: id parent major:minor root mount-point options [optional...] - type source options.
  // The last mount over the path is the one in effect.
  QString name;
  // The length of the mount point chosen so far; "<" rather than "<=" lets a later line over the
  // same point replace an earlier one. With lines for "/" and "/home/u/remote", the path
  // "/home/u/remote/db" takes the second line.
  qsizetype longest = -1;
  for (const QString& line : mountTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char(' '));
    const qsizetype separator = fields.indexOf(QStringLiteral("-"));
    // The mount point is field 5, and the type follows the "-" that ends the optional fields;
    // lines without these are skipped.
    if (fields.size() < 5 || separator < 0 || separator + 1 >= fields.size()) continue;
    const QString mountPoint = unescape(fields.at(4));
    if (!lies(path, mountPoint) || mountPoint.size() < longest) continue;
    longest = mountPoint.size();
    const QString type = fields.at(separator + 1);
    // A non-FUSE mount that wins clears the name, so a local mount over a FUSE one gives an empty
    // name.
    name = type.startsWith(QLatin1String("fuse.")) ? type.mid(5) : QString();
  }
  return name;
}

std::optional<QString> holding(const QString& path) {
  // A file not made yet would be made in its folder.
  const QFileInfo file(path);
  // absolutePath() of a file that does not exist is its folder.
  const QString probed = file.exists() ? file.absoluteFilePath() : file.absolutePath();
  std::optional<FileSystem> fileSystem;
  {
    const QMutexLocker locker(&probeLock());
    // An empty std::function is false, so the system's statfs probe is used.
    fileSystem = currentProbe() ? currentProbe()(probed) : systemProbe(probed);
  }
  if (!fileSystem) return std::nullopt;
  return kindOf(*fileSystem);
}

QString refusal(const QString& path, const QString& kind) {
  return QStringLiteral(
             "数据库文件 %1 "
             "在网络共享文件夹上（%2）。几台电脑通过网络共享同时写入一个数据库文件会损坏数据，"
             "所以不能在这里写入。几台电脑共用数据时请使用共享的 PostgreSQL 数据库，"
             "见 README 的“A shared database for an office”一节。")
      .arg(QDir::toNativeSeparators(path), kind);
}

QString warning(const QString& path, const QString& kind) {
  return QStringLiteral(
             "数据库文件 %1 在网络共享文件夹上（%2）：只能读取（报表、导出），不能写入；"
             "几台电脑共用数据时请使用共享的 PostgreSQL 数据库，"
             "见 README 的“A shared database for an office”一节。")
      .arg(QDir::toNativeSeparators(path), kind);
}

void setProbe(Probe probe) {
  const QMutexLocker locker(&probeLock());
  currentProbe() = std::move(probe);
}

}  // namespace NetworkShare
