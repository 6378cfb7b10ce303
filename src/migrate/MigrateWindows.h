#pragma once

// Registers this subsystem's windows with the window registry.
void registerMigrateWindows();
