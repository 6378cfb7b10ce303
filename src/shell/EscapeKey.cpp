/*
 * Binds Escape in a window to a click on its closing button, or to closing the window itself.
 */
#include "shell/EscapeKey.h"

#include <QAbstractButton>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace EscapeKey {

void closes(QWidget* window, QAbstractButton* closeButton) {
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(shortcut, &QShortcut::activated, window,
                   [window, button = QPointer<QAbstractButton>(closeButton)] {
                     if (button)
                       button->click();
                     else
                       window->close();
                   });
}

}  // namespace EscapeKey
