#pragma once

#include <QComboBox>

// The drives the clerk can pick: the home folder first, then every mounted volume.
class DriveList : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveList(QWidget* parent = nullptr);

  // The folder the chosen drive starts at.
  QString drive() const;
  // The drive a folder lies on (the entry with the longest matching start), without
  // announcing a change.
  void showDriveOf(const QString& folder);
  // Adds a drive (tests, and volumes mounted while the window is open).
  void addDrive(const QString& path, const QString& label = {});

 Q_SIGNALS:
  // The clerk picked another drive.
  void driveChanged();
};
