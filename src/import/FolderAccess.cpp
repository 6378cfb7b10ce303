/*
 * Decides whether a folder can be listed and turns each failure into the numbered error the clerk
 * sees; a probe set by setProbe replaces the whole check.
 */
#include "import/FolderAccess.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace FolderAccess {
namespace {

Probe& probe() {
  static Probe value;
  return value;
}

}  // namespace

State check(const QString& path) {
  if (probe()) return probe()(path);
  const QFileInfo info(path);
  if (!info.exists()) {
    // A missing path on a volume that exists but is not ready counts as an unavailable device, not
    // as not found.
    const QStorageInfo volume(path);
    return volume.isValid() && !volume.isReady() ? State::DeviceUnavailable : State::NotFound;
  }
  if (!info.isDir()) return State::NotFound;
  if (!QStorageInfo(path).isReady()) return State::DeviceUnavailable;
  // Listing needs both read and execute permission on the folder.
  if (!info.isReadable() || !info.isExecutable()) return State::Denied;
  return State::Ready;
}

void require(const QString& path) {
  switch (check(path)) {
    case State::Ready:
      return;
    case State::DeviceUnavailable:
      throw FolderError{FolderError::kDeviceUnavailable, QStringLiteral("设备不可用")};
    case State::NotFound:
      throw FolderError{76, QStringLiteral("路径未找到: %1").arg(path)};
    case State::Denied:
      throw FolderError{75, QStringLiteral("路径/文件访问错误: %1").arg(path)};
  }
}

void setProbe(Probe value) {
  probe() = std::move(value);
}

}  // namespace FolderAccess
