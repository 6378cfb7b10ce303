/*
 * Lists the files of one folder that match the patterns, sorted by name regardless of case, and
 * reports the selected file's name.
 */
#include "import/FileList.h"

#include <QDir>

#include "import/FolderAccess.h"

FileList::FileList(const QStringList& patterns, QWidget* parent)
    : QListWidget(parent), patterns_(patterns) {}

void FileList::setPath(const QString& path) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  // Checked before clear(), so a folder that fails throws and leaves the old list and path in
  // place.
  FolderAccess::require(clean);
  // Name filters ignore letter case: "*.xls" also lists BOOK.XLS.
  const QStringList names =
      QDir(clean).entryList(patterns_, QDir::Files, QDir::Name | QDir::IgnoreCase);
  clear();
  addItems(names);
  path_ = clean;
}

QString FileList::fileName() const {
  const QListWidgetItem* item = currentItem();
  return item && item->isSelected() ? item->text() : QString();
}
