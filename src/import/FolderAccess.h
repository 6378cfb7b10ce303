#pragma once

#include <QString>
#include <functional>

// A folder the drive, folder or file list cannot show, with the error number and description
// the clerk sees (68 when the device is not available).
struct FolderError {
  static constexpr int kDeviceUnavailable = 68;
  int number = 0;
  QString description;
};

// Whether a folder can be listed. Tests put in a probe of their own to play an unavailable
// device.
namespace FolderAccess {

enum class State { Ready, DeviceUnavailable, NotFound, Denied };
using Probe = std::function<State(const QString& path)>;

State check(const QString& path);
// Throws FolderError unless the folder can be listed.
void require(const QString& path);
// Replaces the real check; an empty probe restores it.
void setProbe(Probe probe);

}  // namespace FolderAccess
