#pragma once

#include <QString>
#include <functional>
#include <optional>

// Whether a SQLite database lies on a network file system (NFS, SMB/CIFS, sshfs, ...). Their
// locks are not the ones SQLite needs, so two desks writing to one file there corrupt it: the
// register is written there by no desk, and desks that share a register share a PostgreSQL
// database instead.
namespace NetworkShare {

// A file system as statfs names it; FUSE ones by their name in the mount table ("sshfs").
struct FileSystem {
  quint32 type = 0;  // f_type
  QString fuseName;
};

// The network file system's name, or nullopt for a local one.
std::optional<QString> kindOf(const FileSystem& fileSystem);
// The name of the FUSE file system mounted where `path` (canonical) lies, from the mount table
// (/proc/self/mountinfo's text): "sshfs" for "fuse.sshfs".
QString fuseNameAt(const QString& mountTable, const QString& path);
// The network file system holding `path` (the file, or the folder it would be made in), or
// nullopt.
std::optional<QString> holding(const QString& path);

// Why the database at `path`, on the network file system `kind`, is not written.
QString refusal(const QString& path, const QString& kind);
// What a read of such a database is told.
QString warning(const QString& path, const QString& kind);

// What the system says of the file system holding a path; nullopt when it cannot tell.
using Probe = std::function<std::optional<FileSystem>(const QString& path)>;
// Puts `probe` in place of the system's (an empty one puts the system's back).
void setProbe(Probe probe);

}  // namespace NetworkShare
