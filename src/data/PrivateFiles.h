#pragma once

#include <QString>

// Files and folders that hold personal data (the register and its -wal and -shm, backups,
// exports, PDFs) are made readable and writable by their owner only, whatever the umask: 0600
// for files, 0700 for folders. Each is made so where it is created, before anything is written
// into it. SQLite gives a register's -wal and -shm the register's own mode.
namespace PrivateFiles {

inline constexpr unsigned kFileMode = 0600;
inline constexpr unsigned kFolderMode = 0700;

// Creates an empty file for the owner only; never opens or changes a file already there (nor
// follows a link). The system's error number, or 0.
int createNew(const QString& path);
// Makes an open file the owner's only. The system's error number, or 0.
int restrict(int fd);
// Creates a folder for the owner only, its parents as the umask says; a folder already there
// is left as it is. False when there is no folder at the path afterwards.
bool createFolder(const QString& path);

}  // namespace PrivateFiles
