#include "shell/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include "shell/Centring.h"

namespace WindowPlacement {
namespace {

QString key(const QString& name) {
  return QStringLiteral("windows/%1/geometry").arg(name);
}

QRect freeArea(const QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The window's frame (title bar and borders): the window manager's once shown, before that
// what the style expects of one.
QSize frameExtra(const QWidget* window) {
  const QSize extra = window->frameGeometry().size() - window->geometry().size();
  if (!extra.isEmpty()) return extra;
  const int border =
      window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
  return QSize(
      2 * border,
      window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + 2 * border);
}

// Shrinks the window to the free area and moves it inside it; whether it had to shrink.
bool fit(QWidget* window) {
  const QRect area = freeArea(window);
  if (!area.isValid()) return false;
  const QSize extra = frameExtra(window);
  const QSize most = area.size() - extra;
  const QSize size = window->size().boundedTo(most).expandedTo(window->minimumSize());
  const bool shrunk = size != window->size();
  if (shrunk) window->resize(size);
  QRect frame(window->pos(), window->size() + extra);
  if (frame.right() > area.right()) frame.moveRight(area.right());
  if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
  if (frame.left() < area.left()) frame.moveLeft(area.left());
  if (frame.top() < area.top()) frame.moveTop(area.top());
  if (frame.topLeft() != window->pos()) window->move(frame.topLeft());
  return shrunk;
}

// Writes the window's size and place when it goes.
class Keeper : public QObject {
 public:
  Keeper(QWidget* window, QString name) : QObject(window), name_(std::move(name)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && !static_cast<QWidget*>(watched)->isMinimized())
      QSettings().setValue(key(name_), static_cast<QWidget*>(watched)->saveGeometry());
    return false;
  }

 private:
  QString name_;
};

}  // namespace

bool remembers() {
  return qEnvironmentVariableIsEmpty("VELMORA_FORGET_WINDOWS");
}

void place(QWidget* window, const QString& name) {
  if (remembers()) {
    const QByteArray saved = QSettings().value(key(name)).toByteArray();
    new Keeper(window, name);
    if (!saved.isEmpty() && window->restoreGeometry(saved)) {
      fit(window);
      return;
    }
  }
  // A window that did not place itself, or had to be made smaller, opens in the middle.
  const bool placed = window->testAttribute(Qt::WA_Moved);
  if (fit(window) || !placed) Centring::centre(window);
}

void keepAbove(QWidget* window, QWidget* main) {
  if (!main || window == main) return;
  window->winId();  // the native window carries the relation
  main->winId();
  if (window->windowHandle() && main->windowHandle())
    window->windowHandle()->setTransientParent(main->windowHandle());
}

}  // namespace WindowPlacement
