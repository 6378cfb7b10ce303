/*
 * Refreshes a window on activation only when the commit count has moved since the last read; the
 * event is never swallowed.
 */
#include "shell/RefreshOnActivation.h"

#include <QEvent>
#include <QWidget>

#include "data/Transaction.h"
#include "shell/HandlerGuard.h"

RefreshOnActivation::RefreshOnActivation(QWidget* window, std::function<void()> refresh)
    : QObject(window), refresh_(std::move(refresh)), seen_(Transaction::commitCount()) {
  window->installEventFilter(this);
}

void RefreshOnActivation::watch(QWidget* window, std::function<void()> refresh) {
  new RefreshOnActivation(window, std::move(refresh));
}

bool RefreshOnActivation::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowActivate && seen_ != Transaction::commitCount()) {
    // Recorded before the refresh runs, so a failing refresh is not retried until another commit.
    seen_ = Transaction::commitCount();
    runGuarded([&] { refresh_(); });
  }
  return QObject::eventFilter(watched, event);
}
