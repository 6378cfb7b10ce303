#pragma once

#include <functional>

// Ending the program: every open window goes, the shared database is closed, the process
// leaves its event loop. Tests replace the last step.
namespace Program {

void end();
void setEndHandler(std::function<void()> handler);

}  // namespace Program
