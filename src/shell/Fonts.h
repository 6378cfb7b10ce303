#pragma once

#include <QString>

// The system's font names mapped onto fonts that a fresh machine has: 宋体 to a Song-style
// face, 华文行楷 to a Kai-style face.
namespace Fonts {

void install();
inline QString song() {
  return QStringLiteral("宋体");
}
inline QString xingkai() {
  return QStringLiteral("华文行楷");
}

}  // namespace Fonts
