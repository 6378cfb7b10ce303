/*
 * Turns a window's unsaved state into a close decision, asking the clerk only when something would
 * be lost and no close-all is under way.
 */
#include "shell/SaveBeforeClosing.h"

#include <QCloseEvent>

#include "shell/Messages.h"
#include "shell/WindowRegistry.h"

namespace SaveBeforeClosing {

bool mayClose(bool changed, const std::function<bool()>& save) {
  if (!changed || WindowRegistry::closingAll()) return true;
  switch (Messages::show(QStringLiteral("是否保存修改？"), QStringLiteral("提示"),
                         Messages::Buttons::SaveDiscardCancel, Messages::Icon::Question)) {
    case Messages::Answer::Save:
      return save();
    case Messages::Answer::Discard:
      return true;
    // Cancel, or any other answer, keeps the window open.
    default:
      return false;
  }
}

void decide(QCloseEvent* event, bool changed, const std::function<bool()>& save) {
  if (mayClose(changed, save))
    event->accept();
  else
    event->ignore();
}

}  // namespace SaveBeforeClosing
