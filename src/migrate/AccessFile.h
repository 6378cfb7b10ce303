#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "migrate/AccessHeader.h"

// An old program's Access database file (Jet 3 or Jet 4 .mdb) opened for reading with libmdb.
// Table and column names are matched without regard to letter case. Values come as QVariant:
// texts and memos as QString (an empty or missing text as an empty one; the file's records do
// not tell them apart), whole numbers as qint64, Booleans as bool, dates and times as the
// Access day number (double, days since 1899-12-30), Null for a missing number or date.
class AccessFile {
 public:
  // Throws MigrationError when the file cannot be read (see AccessHeader::read).
  explicit AccessFile(const QString& path);
  // The same for a file's bytes already in memory (the fuzzer feeds them this way).
  AccessFile(QByteArray bytes, const QString& fileName);
  ~AccessFile();
  AccessFile(const AccessFile&) = delete;
  AccessFile& operator=(const AccessFile&) = delete;

  const AccessHeader& header() const { return header_; }
  const QString& fileName() const { return fileName_; }
  // The names of the file's own tables (not its system tables), as the file spells them.
  QStringList tables() const;
  // The table's columns as the file spells and orders them; empty when there is no such table.
  QStringList columnsOf(const QString& table) const;

  // Calls `row` with the values of `columns` (names found in columnsOf) for each live row of
  // the table, in the file's order. Throws MigrationError when the table's pages cannot all be
  // read (fewer rows than the table says it holds).
  using RowFunction = std::function<void(const QVariantList& values)>;
  void read(const QString& table, const QStringList& columns, const RowFunction& row) const;
  // How many rows the table says it holds.
  qint64 rowCountOf(const QString& table) const;

 private:
  void openCatalog();

  struct Handle;
  std::unique_ptr<Handle> handle_;
  AccessHeader header_;
  QString fileName_;
};
