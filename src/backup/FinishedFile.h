#pragma once

#include <QString>

// A file written by another party (the SQLite engine, pg_dump) under a temporary name beside
// its target. It takes the target's place only once it is on the disk, so a crash or a full
// disk leaves either the earlier file or the whole new one; when it does not, the temporary
// file is removed.
class FinishedFile {
 public:
  // Chooses the temporary name beside `target`; nothing is created yet.
  explicit FinishedFile(const QString& target);
  ~FinishedFile();
  FinishedFile(const FinishedFile&) = delete;
  FinishedFile& operator=(const FinishedFile&) = delete;

  const QString& temporaryPath() const { return temporary_; }
  // Syncs the temporary file, renames it onto the target and syncs the folder; throws
  // std::runtime_error with the clerk's line when any of it fails.
  void commit();

 private:
  QString target_;
  QString temporary_;
  bool committed_ = false;
};
