#pragma once

#include <functional>

class QCloseEvent;

// The question a window with unsaved typed work asks before it closes: "是否保存修改？" with
// 保存, 不保存 and 取消. Every way out of the window (Escape, the close box, its closing
// button, the end of the program) comes through the window's close event.
namespace SaveBeforeClosing {

// Whether the window may close: it may when nothing changed or when the program closes every
// window at once after asking them; otherwise the clerk is asked, and 保存 runs `save`, which
// returns whether the work was stored (a failed check keeps the window open).
bool mayClose(bool changed, const std::function<bool()>& save);
// Accepts or ignores the event by mayClose().
void decide(QCloseEvent* event, bool changed, const std::function<bool()>& save);

}  // namespace SaveBeforeClosing
