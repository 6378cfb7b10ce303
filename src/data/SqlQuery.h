#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

// Running statements. Values always go in as bound parameters (positional "?"); every
// failure becomes a DatabaseError.
namespace Sql {

// Prepares a forward-only statement.
QSqlQuery prepare(const QSqlDatabase& db, const QString& sql);
// Binds the values in order and executes a prepared statement.
void run(QSqlQuery& query, const QVariantList& values = {});
// Prepares, binds and executes in one step (without values: executes directly).
QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
// The first column of the first row, or an invalid QVariant when no row is selected.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
// A box's text for a text column: never Null (a null QString would bind as Null), so an
// empty box is stored as the empty string.
QVariant text(const QString& value);

}  // namespace Sql
