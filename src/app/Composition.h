#pragma once

// What makes the program itself out of its subsystems, shared by the application and by the
// program that pictures its windows.
namespace Composition {

// Fonts, language, icon and the guard of file lists: before the first window.
void dressApplication();
// Every subsystem's windows in the window registry.
void registerAllWindows();

}  // namespace Composition
