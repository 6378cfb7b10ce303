#pragma once

#include <functional>

// Runs one event handler. A failure inside it (a database error, anything thrown) is shown
// to the clerk ("错误", error icon, the engine's code and message) and the program goes on;
// the handler's own Transaction guards have rolled its writes back by then. A database kept
// busy by another desk is a notice ("提示") that says to try again.
// Returns false when the handler failed.
bool runGuarded(const std::function<void()>& handler);
