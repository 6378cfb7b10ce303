/*
 * Checks the last part of a path for characters file names cannot carry, then for a blank name
 * before the extension, and returns the clerk's message or empty.
 */
#include "reports/PdfFileName.h"

#include <QFileInfo>

namespace PdfFileName {

QString problem(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  static const QString refused = QStringLiteral("\\/:*?\"<>|");
  for (const QChar c : name) {
    if (refused.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
      return QStringLiteral(
                 "文件名“%1”中有文件名不能用的字符（\\ / : * ? \" < > |），请换一个名字。")
          .arg(name);
  }
  // " .pdf" passes the character check but its base name is blank, so it is refused.
  if (name.trimmed().isEmpty() || QFileInfo(name).completeBaseName().trimmed().isEmpty())
    return QStringLiteral("请输入文件名。");
  return {};
}

}  // namespace PdfFileName
