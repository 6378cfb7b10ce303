#pragma once

#include <QSqlDatabase>
#include <QStringList>
#include <QVector>

// The five tables, their columns in order, and their indexes, for both engines.
namespace Schema {

struct Table {
  QString name;
  QStringList columns;
};

// The tables and columns as the system uses them, in their defined order.
const QVector<Table>& tables();

// Creates every table and index (in one transaction); the database must have none of them.
void create(const QSqlDatabase& db);
// The system's tables present in the database, by lower-case name.
QStringList existingTables(const QSqlDatabase& db);
// The columns of a table, in their order, as the engine reports them.
QStringList columnsOf(const QSqlDatabase& db, const QString& table);
// Problems found: missing tables, missing or misplaced columns, engine integrity, kept
// counts and search indexes out of step.
QStringList check(const QSqlDatabase& db);

// The number of persons: the kept count where the database keeps one, else counted.
qint64 personCount(const QSqlDatabase& db);
bool hasRowCount(const QSqlDatabase& db);
// Whether t_person_name_trigrams (trigrams of 人员姓名 for substring search) exists.
bool hasNameTrigrams(const QSqlDatabase& db);

}  // namespace Schema
