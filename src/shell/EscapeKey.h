#pragma once

class QAbstractButton;
class QWidget;

// Escape as the clerk's way out of a window.
namespace EscapeKey {

// Escape anywhere in the window clicks its closing button (so it does exactly what that button
// does), or closes the window when it has none.
void closes(QWidget* window, QAbstractButton* closeButton = nullptr);

}  // namespace EscapeKey
