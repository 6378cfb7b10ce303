#pragma once

#include <sqlite3.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

// A SQLite register file read as it lies, through a read-only connection of its own: its
// tables, their columns, their rows and the schema version it was last written by. Used to
// judge a backup and a restore's target without the program's own connection (which would
// bring an older file up to date, and so change it). Failures throw std::runtime_error.
class RegisterFile {
 public:
  explicit RegisterFile(const QString& path);

  // Every table but the engine's own, by lower-case name, with its columns in order.
  QMap<QString, QStringList> tables() const;
  qint64 rows(const QString& table) const;
  int userVersion() const;
  // Whether the file keeps a write-ahead log: readers then go on while a writer holds it.
  bool isWriteAheadLogged() const;

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  QString path_;
  std::unique_ptr<sqlite3, Closer> db_;
};
