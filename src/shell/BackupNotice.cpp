/*
 * Tells the clerk in an Ok-only box titled 备份数据库 where the backup went, with native separators, or
 * why it failed.
 */
#include "shell/BackupNotice.h"

#include <QDir>

#include "shell/Messages.h"

namespace BackupNotice {

void made(const QString& path) {
  Messages::show(QStringLiteral("数据库已备份到：%1").arg(QDir::toNativeSeparators(path)),
                 QStringLiteral("备份数据库"), Messages::Buttons::Ok, Messages::Icon::Information);
}

void failed(const QString& reason) {
  Messages::show(QStringLiteral("数据库备份失败：%1\n数据库本身未受影响。").arg(reason),
                 QStringLiteral("备份数据库"), Messages::Buttons::Ok, Messages::Icon::Warning);
}

}  // namespace BackupNotice
