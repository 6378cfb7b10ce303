#pragma once

#include <QFileIconProvider>

// Icons and type names of files judged by their names alone. Qt's own provider reads the first
// bytes of a file whose name says nothing, and a file it opens and closes loses every POSIX
// lock this process holds on it: browsing the folder of the database would drop the
// database's locks.
class ExtensionIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};
