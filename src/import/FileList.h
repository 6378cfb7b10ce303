#pragma once

#include <QListWidget>

// The files of one folder that match any of the patterns (letter case ignored).
class FileList : public QListWidget {
  Q_OBJECT

 public:
  explicit FileList(const QStringList& patterns, QWidget* parent = nullptr);

  QString path() const { return path_; }
  // Throws FolderError when the folder cannot be listed, leaving the list as it was.
  void setPath(const QString& path);
  QStringList patterns() const { return patterns_; }
  // The selected file's name, or empty.
  QString fileName() const;

 private:
  QStringList patterns_;
  QString path_;
};
