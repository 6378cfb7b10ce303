/*
 * Mounts an in-memory tmpfs of the given size on the folder by running mount. This happens only
 * when the effective user id is 0, and only a zero exit from mount sets mounted_.
 */
#include "support/SmallDisk.h"

#include <unistd.h>

#include <QProcess>

SmallDisk::SmallDisk(const QString& folder, const QString& size) : folder_(folder) {
  mounted_ =
      ::geteuid() == 0 &&
      QProcess::execute(QStringLiteral("mount"),
                        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                         QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder}) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) QProcess::execute(QStringLiteral("umount"), {folder_});
}

// A disk that was never mounted, or a failed remount, gives false.
bool SmallDisk::makeReadOnly() {
  return mounted_ &&
         QProcess::execute(QStringLiteral("mount"),
                           {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder_}) == 0;
}
