#include "shell/WindowRegistry.h"

#include <QHash>
#include <QPointer>
#include <QPushButton>

#include "shell/Messages.h"
#include "shell/WindowPlacement.h"

namespace WindowRegistry {
namespace {

QHash<QString, Factory>& factories() {
  static QHash<QString, Factory> value;
  return value;
}

QHash<QString, Admission>& admissions() {
  static QHash<QString, Admission> value;
  return value;
}

QHash<QString, QPointer<QWidget>>& instances() {
  static QHash<QString, QPointer<QWidget>> value;
  return value;
}

// A closed window is hidden and waiting for its deletion: it no longer counts.
bool isOpen(const QPointer<QWidget>& window) {
  return window && window->isVisible();
}

void bringToFront(QWidget* window, bool activate) {
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  window->show();
  window->raise();
  if (activate) window->activateWindow();
}

}  // namespace

void registerWindow(const QString& name, Factory factory, Admission admission) {
  factories().insert(name, std::move(factory));
  if (admission)
    admissions().insert(name, std::move(admission));
  else
    admissions().remove(name);
}

bool isRegistered(const QString& name) {
  return factories().contains(name);
}

QWidget* find(const QString& name) {
  const QPointer<QWidget> window = instances().value(name);
  return isOpen(window) ? window.data() : nullptr;
}

QWidget* adopt(const QString& name, QWidget* window, bool activate) {
  // Return or Enter presses a button that has the focus, as Space does, in every window.
  for (QPushButton* button : window->findChildren<QPushButton*>()) button->setAutoDefault(true);
  QPointer<QWidget> old = instances().value(name);
  if (old && old != window) old->deleteLater();
  window->setAttribute(Qt::WA_DeleteOnClose);
  WindowPlacement::place(window, name);
  // Every window of the program stays above the main window while it is open.
  if (const QPointer<QWidget> main = instances().value(QStringLiteral("Frmmain"));
      main && main != window)
    WindowPlacement::keepAbove(window, main);
  instances().insert(name, window);
  bringToFront(window, activate);
  return window;
}

QWidget* show(const QString& name, bool activate) {
  if (const Admission admission = admissions().value(name)) {
    if (const QString refusal = admission(); !refusal.isEmpty()) {
      Messages::show(refusal, QStringLiteral("提示"));
      return nullptr;
    }
  }
  if (QWidget* open = find(name)) {
    bringToFront(open, activate);
    if (open->metaObject()->indexOfMethod("reshown()") >= 0)
      QMetaObject::invokeMethod(open, "reshown", Qt::DirectConnection);
    return open;
  }
  const auto factory = factories().constFind(name);
  if (factory == factories().constEnd()) return nullptr;
  return adopt(name, (*factory)(), activate);
}

namespace {
// How many closeAll() calls are under way (closing the main window ends the program, which
// closes all windows again from within).
int& closingAllDepth() {
  static int value = 0;
  return value;
}
}  // namespace

bool closingAll() {
  return closingAllDepth() > 0;
}

void closeAll() {
  ++closingAllDepth();
  const auto windows = instances().values();
  instances().clear();
  for (const QPointer<QWidget>& window : windows) {
    if (!window) continue;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->close();
  }
  --closingAllDepth();
}

}  // namespace WindowRegistry
