#include "import/FileList.h"

#include <QDir>

#include "import/FolderAccess.h"

FileList::FileList(const QString& pattern, QWidget* parent)
    : QListWidget(parent), pattern_(pattern) {}

void FileList::setPath(const QString& path) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  FolderAccess::require(clean);
  // Name filters ignore letter case: "*.xls" also lists BOOK.XLS.
  const QStringList names =
      QDir(clean).entryList({pattern_}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  clear();
  addItems(names);
  path_ = clean;
}

QString FileList::fileName() const {
  const QListWidgetItem* item = currentItem();
  return item && item->isSelected() ? item->text() : QString();
}
