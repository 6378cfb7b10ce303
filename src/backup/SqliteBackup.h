#pragma once

#include <QString>
#include <atomic>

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
  static void intoDatabase(const QString& source, const QString& target);
};
