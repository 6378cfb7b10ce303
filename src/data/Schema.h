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
// Problems found: missing tables, missing or misplaced columns, engine integrity.
QStringList check(const QSqlDatabase& db);

}  // namespace Schema
