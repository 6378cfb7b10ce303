#pragma once

#include <QString>
#include <functional>

// A file written by another party (the SQLite engine, pg_dump) under a temporary name beside
// its target. It takes the target's place only once it is on the disk, so a crash or a full
// disk leaves either the earlier file or the whole new one; when it does not, the temporary
// file is removed.
class FinishedFile {
 public:
  enum class Place {
    Replace,       // the new file takes the place of any file at the target
    OnlyIfAbsent,  // a file that appeared at the target meanwhile is kept, and commit() throws
  };

  // Chooses the temporary name beside `target`, removes what earlier writers of the same
  // target left there when they were stopped midway, and creates the temporary file empty and
  // readable by its owner only (see PrivateFiles), for the writer to fill.
  explicit FinishedFile(const QString& target, Place place = Place::Replace);
  ~FinishedFile();
  FinishedFile(const FinishedFile&) = delete;
  FinishedFile& operator=(const FinishedFile&) = delete;

  const QString& temporaryPath() const { return temporary_; }
  // Syncs the temporary file, renames it onto the target and syncs the folder; throws
  // std::runtime_error with the clerk's line when any of it fails.
  void commit();

  // Removes, in `folder`, the temporary files (and their journals) that writers of the targets
  // named as `isTarget` accepts left behind when they were stopped: those of processes that no
  // longer run. A writer still at work keeps its file.
  static void removeAbandoned(const QString& folder,
                              const std::function<bool(const QString&)>& isTarget);

 private:
  QString target_;
  QString temporary_;
  Place place_;
  bool committed_ = false;
};
