#pragma once

#include <QListWidget>

// The files of one folder that match the pattern (letter case ignored).
class FileList : public QListWidget {
  Q_OBJECT

 public:
  explicit FileList(const QString& pattern, QWidget* parent = nullptr);

  QString path() const { return path_; }
  // Throws FolderError when the folder cannot be listed, leaving the list as it was.
  void setPath(const QString& path);
  QString pattern() const { return pattern_; }
  // The selected file's name, or empty.
  QString fileName() const;

 private:
  QString pattern_;
  QString path_;
};
