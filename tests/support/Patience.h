#pragma once

// How long a test waits for something that is sure to happen (a window shown, a background read
// finished, another process done): long enough that only a hang reaches it on however busy a
// machine, since the verdict must never depend on speed. ctest's TIMEOUT stops a hung program
// in any case.
namespace Patience {
inline constexpr int kHangMilliseconds = 5 * 60 * 1000;
}
