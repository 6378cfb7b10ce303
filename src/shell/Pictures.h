#pragma once

#include <QIcon>
#include <QPixmap>

// The shell's pictures, drawn at run time so no binary assets need keeping.
namespace Pictures {

// The main window's 1024×768 background.
QPixmap background();
QIcon appIcon();
// Gives every window without an icon of its own (message boxes and dialogs too) the program's.
void installAppIcon();
// The six toolbar pictures, index 0 to 5 (the first 32×32, the rest 24×24).
QIcon toolbarIcon(int index);

}  // namespace Pictures
