/*
 * Fills a combo box with the home folder, then each valid mounted volume, keeping the root path as
 * item data and showing a label. addDrive skips a path already listed, so a home folder that is
 * also a mount root appears once. showDriveOf selects the listed root holding a folder.
 */
#include "import/DriveList.h"

#include <QDir>
#include <QStorageInfo>

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  addDrive(QDir::homePath(), QStringLiteral("%1 (主文件夹)").arg(QDir::homePath()));
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid()) continue;
    const QString name = volume.displayName();
    // A volume whose display name is just its root path shows once; others show the path, then the
    // name in brackets.
    addDrive(volume.rootPath(), name == volume.rootPath()
                                    ? name
                                    : QStringLiteral("%1 [%2]").arg(volume.rootPath(), name));
  }
  // activated comes only from the user's pick, so setCurrentIndex in showDriveOf emits nothing.
  connect(this, &QComboBox::activated, this, &DriveList::driveChanged);
}

QString DriveList::drive() const {
  return currentData().toString();
}

void DriveList::addDrive(const QString& path, const QString& label) {
  if (findData(path) >= 0) return;
  addItem(label.isEmpty() ? path : label, path);
}

void DriveList::showDriveOf(const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  int best = -1;
  qsizetype bestLength = -1;
  for (int i = 0; i < count(); ++i) {
    const QString root = QDir::cleanPath(itemData(i).toString());
    // "/" holds every folder, and the longest root wins: for /media/usb/books, /media/usb beats /.
    const bool inside =
        clean == root || root == QLatin1String("/") || clean.startsWith(root + QLatin1Char('/'));
    if (inside && root.size() > bestLength) {
      best = i;
      bestLength = root.size();
    }
  }
  if (best >= 0) setCurrentIndex(best);
}
