#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Reloads a window's rows when it comes to the front after the program has committed anything
// since they were read, so an open list shows what other windows changed (a certificate
// issued, a person imported) without being reopened.
class RefreshOnActivation : public QObject {
  Q_OBJECT

 public:
  // Watches `window` for its lifetime; `refresh` reads the rows again.
  static void watch(QWidget* window, std::function<void()> refresh);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  RefreshOnActivation(QWidget* window, std::function<void()> refresh);

  std::function<void()> refresh_;
  quint64 seen_;
};
