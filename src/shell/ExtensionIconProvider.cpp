/*
 * Gives icons and type names from a file's name alone, with fixed names for drives, folders and
 * unmatched files.
 */
#include "shell/ExtensionIconProvider.h"

#include <QMimeDatabase>

namespace {

QMimeType byName(const QFileInfo& info) {
  return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon ExtensionIconProvider::icon(const QFileInfo& info) const {
  if (info.isDir()) return icon(info.isRoot() ? Drive : Folder);
  const QMimeType mime = byName(info);
  const QIcon generic = icon(File);
  // A theme that lacks the type's icon falls back to the generic file icon.
  return mime.isDefault() ? generic : QIcon::fromTheme(mime.iconName(), generic);
}

QString ExtensionIconProvider::type(const QFileInfo& info) const {
  if (info.isDir()) return info.isRoot() ? QStringLiteral("驱动器") : QStringLiteral("文件夹");
  const QMimeType mime = byName(info);
  if (!mime.isDefault()) return mime.comment();
  const QString suffix = info.suffix();
  // An unmatched name such as "notes.xyz" reads "XYZ 文件"; a name without a suffix reads "文件".
  return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
}
