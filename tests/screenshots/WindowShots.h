#pragma once

#include <QDir>
#include <QString>

class QWidget;

// Shows windows one at a time at their default size and saves a picture of the whole screen
// for each, frames and all, as the window manager draws them.
class WindowShots {
 public:
  explicit WindowShots(const QDir& folder) : folder_(folder) {}

  // Shows the registered window and saves it as NN-name.png; false when it is not registered.
  bool take(const QString& name);
  // Saves what is on the screen now under the name of a window already shown.
  void save(QWidget* window, const QString& name);
  int taken() const { return count_; }

 private:
  QDir folder_;
  int count_ = 0;
};
