#pragma once

#include <QSaveFile>
#include <QString>

// A file the program writes for the clerk (a PDF, an export). It is written beside its target
// under a temporary name and takes the target's place only when whole, so a full disk, a
// folder without write access or a program stopped midway leaves the earlier file as it was
// and no part of the new one. It is readable by its owner only (see PrivateFiles). Failures
// throw std::runtime_error with one line for the clerk.
class OutputFile {
 public:
  // Opens the temporary file; throws when it cannot be made.
  explicit OutputFile(const QString& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where to write; dropped (with the target untouched) unless commit() succeeds.
  QIODevice* device() { return &file_; }
  // Puts the file in the target's place; throws when any write failed.
  void commit();

  // Throws the clerk's line for a write to device() that failed; the target stays untouched.
  [[noreturn]] void fail() const;

  // The clerk's line for a file that could not be written.
  static QString failure(const QString& path, const QString& reason);

 private:
  QString path_;
  QSaveFile file_;
};
