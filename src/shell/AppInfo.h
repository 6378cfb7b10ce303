#pragma once

#include <QString>

// The application's title and version, as the about window and untitled message boxes show.
namespace AppInfo {

inline QString title() {
  return QStringLiteral("Velmora管理");
}
constexpr int kMajor = 1;
constexpr int kMinor = 0;
constexpr int kRevision = 0;

}  // namespace AppInfo
