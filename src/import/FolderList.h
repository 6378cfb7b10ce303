#pragma once

#include <QListWidget>

// The folder list: the folders from the top of the path down to the current one, then the
// current folder's subfolders. Activating an entry makes it the current folder.
class FolderList : public QListWidget {
  Q_OBJECT

 public:
  explicit FolderList(QWidget* parent = nullptr);

  QString path() const { return path_; }
  // Shows another folder and announces the change; throws FolderError when it cannot be
  // listed, leaving the list as it was.
  void setPath(const QString& path);
  // The folder an entry stands for.
  static QString pathOf(const QListWidgetItem* item);

 Q_SIGNALS:
  void pathChanged();
  // The clerk activated an entry (double click, Enter).
  void folderActivated(const QString& path);

 private:
  QString path_;
};
