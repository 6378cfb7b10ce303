#pragma once

#include <QByteArray>
#include <QString>

// What the first page of an Access database file says about it, read before the file is handed
// to libmdb: which engine wrote it, how large its pages are, and whether it is encrypted or
// guarded by a password (libmdb would read such pages as garbage). Part of that page is masked
// with RC4 under a fixed key.
struct AccessHeader {
  enum class Kind { Jet3, Jet4 };
  Kind kind = Kind::Jet4;
  int pageSize = 4096;
  int codePage = 0;  // of the texts of a Jet 3 file

  // Throws MigrationError naming `fileName` when the bytes are not an .mdb file this program
  // reads: not Access at all, an .accdb, cut short, encrypted or with a password.
  static AccessHeader read(const QByteArray& firstPage, qint64 fileSize, const QString& fileName);
};
