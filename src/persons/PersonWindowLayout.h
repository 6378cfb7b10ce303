#pragma once

#include <QString>
#include <initializer_list>

class QPushButton;
class QWidget;

// The entry and edit windows' arrangement: the person panel above, their buttons in a row below.
namespace PersonWindowLayout {

void arrange(QWidget* window, QWidget* panel, std::initializer_list<QPushButton*> buttons);

}  // namespace PersonWindowLayout
