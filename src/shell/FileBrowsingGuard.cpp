#include "shell/FileBrowsingGuard.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>

#include "shell/ExtensionIconProvider.h"

namespace {

ExtensionIconProvider& provider() {
  static ExtensionIconProvider value;
  return value;
}

}  // namespace

void FileBrowsingGuard::install() {
  static FileBrowsingGuard* guard = nullptr;
  if (guard || !qApp) return;
  guard = new FileBrowsingGuard(qApp);
  qApp->installEventFilter(guard);
}

void FileBrowsingGuard::protect(QWidget* window) {
  if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
    if (dialog->iconProvider() != &provider()) dialog->setIconProvider(&provider());
  }
  // Models of completers and views are children of the window or of its widgets.
  for (QFileSystemModel* model : window->findChildren<QFileSystemModel*>()) {
    if (model->iconProvider() != &provider()) model->setIconProvider(&provider());
  }
}

bool FileBrowsingGuard::eventFilter(QObject* watched, QEvent* event) {
  // Polish reaches a window before it is shown, ahead of the listing its models queue.
  if (event->type() == QEvent::Polish && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow()) protect(widget);
  }
  return QObject::eventFilter(watched, event);
}
