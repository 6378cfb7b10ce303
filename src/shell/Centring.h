#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace Centring {

// Half the difference of screen and window, each rounded half to even.
QPoint centredPosition(const QSize& screen, const QSize& window);
// Moves a top-level window to the centre of its screen's free area without changing its size.
void centre(QWidget* window);

}  // namespace Centring
