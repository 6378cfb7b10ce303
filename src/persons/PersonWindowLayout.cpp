/*
 * Stacks a person panel over an evenly spaced row of buttons and sizes the window to fit.
 */
#include "persons/PersonWindowLayout.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace PersonWindowLayout {

void arrange(QWidget* window, QWidget* panel, std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) {
    row->addWidget(b);
    row->addStretch();
  }
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(panel);
  layout->addLayout(row);
  // The width is set to 640 and the height is taken from the finished layout's size hint.
  window->resize(640, window->sizeHint().height());
}

}  // namespace PersonWindowLayout
