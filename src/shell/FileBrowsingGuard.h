#pragma once

#include <QObject>

class QWidget;

// Keeps every window that lists files (file dialogs, the print dialog's file-name completer)
// from opening the files it lists: see ExtensionIconProvider. Installed once on the
// application, it fits each window as it is first shown, including the ones Qt makes itself.
class FileBrowsingGuard : public QObject {
  Q_OBJECT

 public:
  // Installs the guard on the running application; later calls do nothing.
  static void install();
  // Fits one window and the file models inside it now.
  static void protect(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
