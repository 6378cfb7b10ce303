#pragma once

// Registers this subsystem's windows with the window registry, and the login window, with
// which the program then starts.
void registerUsersWindows();
