/*
 * Shows a folder as an indented list: each ancestor from the root down, then its subfolders one
 * level deeper, every item keeping its full path in UserRole. setPath checks the folder before
 * clearing anything, and activating an item announces that item's path.
 */
#include "import/FolderList.h"

#include <QDir>
#include <QStyle>

#include "import/FolderAccess.h"

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Q_EMIT folderActivated(pathOf(item)); });
}

QString FolderList::pathOf(const QListWidgetItem* item) {
  return item ? item->data(Qt::UserRole).toString() : QString();
}

void FolderList::setPath(const QString& path) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  FolderAccess::require(clean);
  const QStringList subfolders =
      QDir(clean).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

  clear();
  // cdUp fails at the root, ending the loop; prepending puts the root first, so /home/a gives /,
  // /home, /home/a.
  QStringList chain;
  for (QDir dir(clean);;) {
    chain.prepend(dir.absolutePath());
    if (!dir.cdUp()) break;
  }
  int depth = 0;
  for (const QString& folder : chain) {
    // The root's dirName is empty, so it is shown as "/".
    const QString name = folder == QLatin1String("/") ? folder : QDir(folder).dirName();
    auto* item = new QListWidgetItem(QString(depth * 2, u' ') + name, this);
    item->setData(Qt::UserRole, folder);
    item->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The folder itself is the last ancestor line and becomes the current item.
    if (folder == clean) setCurrentItem(item);
    ++depth;
  }
  for (const QString& name : subfolders) {
    auto* item = new QListWidgetItem(QString(depth * 2, u' ') + name, this);
    item->setData(Qt::UserRole, QDir(clean).filePath(name));
    item->setIcon(style()->standardIcon(QStyle::SP_DirClosedIcon));
  }
  path_ = clean;
  Q_EMIT pathChanged();
}
