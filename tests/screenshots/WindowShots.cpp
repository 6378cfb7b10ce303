#include "WindowShots.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "shell/WindowRegistry.h"

namespace {

// Waits for the window to be mapped and for the window manager to frame and paint it.
void letSettle(QWidget* window) {
  QDeadlineTimer shown(5000);
  while (!window->isVisible() && !shown.hasExpired()) QTest::qWait(20);
  if (!QTest::qWaitForWindowExposed(window, 5000))
    qWarning("not shown: %s", qPrintable(window->objectName()));
  window->activateWindow();
  window->raise();
  QTest::qWait(600);
}

}  // namespace

bool WindowShots::take(const QString& name) {
  QWidget* window = WindowRegistry::show(name);
  if (!window) return false;
  save(window, name);
  return true;
}

void WindowShots::save(QWidget* window, const QString& name) {
  letSettle(window);
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  // Window 0 is the whole screen: the frame and title bar come with it.
  const QPixmap picture = screen->grabWindow(0);
  const QString file = folder_.filePath(
      QStringLiteral("%1-%2.png").arg(++count_, 2, 10, QLatin1Char('0')).arg(name));
  if (!picture.save(file)) qWarning("cannot write %s", qPrintable(file));
}
