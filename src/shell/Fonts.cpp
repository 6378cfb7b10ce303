/*
 * Maps the two named families onto installed faces and sets the interface font.
 */
#include "shell/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace Fonts {

void install() {
  QFont::insertSubstitutions(
      song(), {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")});
  QFont::insertSubstitutions(
      xingkai(), {QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC")});
  const QString interfaceFamily = QStringLiteral("Noto Sans CJK SC");
  // When the interface family is not installed, the application font is left as it was.
  if (QFontDatabase::families().contains(interfaceFamily)) {
    QFont font(interfaceFamily);
    font.setPointSizeF(10);
    QGuiApplication::setFont(font);
  }
}

}  // namespace Fonts
