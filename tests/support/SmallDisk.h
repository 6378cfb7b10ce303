#pragma once

#include <QString>

// A folder on a file system of its own, in memory: a real disk that fills up, or that can be
// made read-only. Only root can mount it; unmounted when done.
class SmallDisk {
 public:
  SmallDisk(const QString& folder, const QString& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  bool makeReadOnly();

 private:
  QString folder_;
  bool mounted_ = false;
};
