#pragma once

#include <QString>
#include <atomic>
#include <functional>

// Copies a SQLite database page by page through the engine's online backup, from one read
// transaction: the copy is the database as it stood at one moment, while other desks go on
// writing. A plain file copy could catch a page half-written or miss the -wal file's commits.
// Failures throw std::runtime_error with one line for the clerk.
class SqliteBackup {
 public:
  // Writes a self-contained copy (no -wal beside it) of `source` to `target`, which appears only
  // when the copy is whole and on the disk. `stop`, when set, abandons the copy (leaving no file).
  static void toFile(const QString& source, const QString& target,
                     const std::atomic<bool>* stop = nullptr);
  // Replaces the content of the existing database `target` with that of `source`, in one
  // transaction of the target: other connections see the old register or the new one.
  // `whileLocked` runs once the target's write lock is held and before any page changes, so
  // what it reads of the target (through a connection of its own) is what would be replaced;
  // it refuses by throwing, and the target is left as it was.
  // With `sourceChanges`, the source is not held at one moment: it is a copy of the caller's
  // own, which whileLocked may still add to, and what it adds is put in place with the rest.
  static void intoDatabase(const QString& source, const QString& target,
                           const std::function<void()>& whileLocked = {},
                           bool sourceChanges = false);
  // Like toFile, but the copy never takes the place of a file that appeared at `target`
  // meanwhile: a register created by another desk is not overwritten.
  static void toNewFile(const QString& source, const QString& target);
};
