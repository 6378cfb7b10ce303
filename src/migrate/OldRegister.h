#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class AccessFile;

// The five tables of an old register as read from its Access file, values as stored there
// (AccessFile's kinds), before anything is checked.
struct OldRegister {
  // Table names as Velmora spells them, with their columns, in the order read.
  struct TableRows {
    QString name;         // t_person, ...
    QStringList columns;  // Velmora's column names
    QStringList ignored;  // the file's further columns, which are not brought across
    QList<QVariantList> rows;
  };
  TableRows persons, levels, types, favours, users;
  QString fileName;

  QList<const TableRows*> tables() const { return {&persons, &levels, &types, &favours, &users}; }

  // Called with the rows read so far of all five tables and their total.
  using Progress = std::function<void(qint64 done, qint64 total)>;
  // Reads the five tables. Throws MigrationError naming a missing table or column, or a
  // damaged file.
  static OldRegister read(const AccessFile& file, const Progress& progress = {});
  // Opens and reads the file at `path` in a process of its own (ApartReading), so that a file
  // the reader crashes on is refused with a MigrationError like any damaged file.
  static OldRegister readApart(const QString& path);

  // An Access day number as a date; invalid for Null or a day no calendar date stands for.
  static QDate dateOf(const QVariant& value);
  // A text or number column's value as text (人员年龄 typed as a whole number stays "45").
  static QString textOf(const QVariant& value);
};
