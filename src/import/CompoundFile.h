#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A read-only view of a compound document (the container of .xls files): its sectors,
// allocation tables and directory, enough to take one stream out of the root storage.
// Every offset and chain is checked against the file, so damaged files fail cleanly with a
// WorkbookError instead of reading out of bounds.
class CompoundFile {
 public:
  // Throws WorkbookError (NotAWorkbook without the signature, Damaged when inconsistent).
  explicit CompoundFile(QByteArray bytes);

  static bool hasSignature(const QByteArray& bytes);

  // The stream of that name directly in the root storage (names compare without regard to
  // letter case); nullopt when there is none. Throws WorkbookError when it cannot be read.
  // A stream stored in one run of sectors points into the file's bytes, so those must outlive
  // it (they do while any copy of the QByteArray given to the constructor lives).
  std::optional<QByteArray> stream(const QString& name) const;

 private:
  struct Entry {
    QString name;
    quint8 type = 0;
    quint32 left = 0, right = 0, child = 0;
    quint32 start = 0;
    quint64 size = 0;
  };

  // The stream's bytes; partial: as much of them as the file holds instead of refusing.
  QByteArray chain(const QList<quint32>& table, quint32 start, quint64 size, bool mini,
                   bool partial = false) const;
  QByteArray sector(quint32 index) const;
  QList<quint32> readTable(const QList<quint32>& sectors) const;
  QList<quint32> sectorChain(quint32 start) const;

  QByteArray bytes_;
  int sectorSize_ = 512;
  int miniSectorSize_ = 64;
  quint32 miniCutoff_ = 4096;
  quint32 sectorCount_ = 0;   // sectors starting in the file, the last one perhaps short
  quint32 wholeSectors_ = 0;  // sectors the file holds whole
  QList<quint32> fat_;
  QList<quint32> miniFat_;
  QList<Entry> entries_;
  QByteArray miniStream_;
};
