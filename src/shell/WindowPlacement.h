#pragma once

#include <QString>

class QWidget;

// Where a window opens: inside the screen's free area (never under a panel or past its edge),
// centred unless it placed itself, at the size and place the clerk left it last time (kept in
// the user's settings), and above the main window it belongs to.
namespace WindowPlacement {

// Before the window is first shown.
void place(QWidget* window, const QString& name);
// Keeps the window above `main` (its window manager's transient parent).
void keepAbove(QWidget* window, QWidget* main);
// Whether sizes and places are kept between runs; off when VELMORA_FORGET_WINDOWS is set
// (tests and the screenshots want every window at its default).
bool remembers();

}  // namespace WindowPlacement
