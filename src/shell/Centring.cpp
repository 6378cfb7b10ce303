#include "shell/Centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace Centring {

QPoint centredPosition(const QSize& screen, const QSize& window) {
  // lrint rounds a half to the even neighbour in the default rounding mode.
  return {static_cast<int>(std::lrint((screen.width() - window.width()) / 2.0)),
          static_cast<int>(std::lrint((screen.height() - window.height()) / 2.0))};
}

void centre(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The free area: a panel or task bar never covers part of a centred window.
  const QRect area = screen->availableGeometry();
  window->move(area.topLeft() + centredPosition(area.size(), window->frameGeometry().size()));
}

}  // namespace Centring
