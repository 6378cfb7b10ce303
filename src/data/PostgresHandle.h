#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct pg_conn;
using PGconn = pg_conn;

// libpq's own connection behind a Qt connection, for statements that must reach the server in
// one round trip: Qt's driver prepares, executes and frees every statement with values in
// three.
namespace PostgresHandle {

// The connection's handle; null for another engine or a closed connection.
PGconn* of(const QSqlDatabase& db);
// Parses, binds and runs `sql` (values as $1, $2, ...; a null QVariant is Null) in a single
// round trip; the rows it returns, each column as text (a Null as a null QString). A lost
// connection is marked for reopening, as with every other statement; failures are DatabaseError.
QList<QStringList> run(const QSqlDatabase& db, const QString& sql, const QVariantList& values);

struct Statement {
  QString sql;
  QVariantList values;
};
// Runs the statements one after another in a single round trip (libpq's pipeline): each starts
// when the one before it has ended, and sees what was committed by then. The rows of each, in
// order; the first failure is thrown, and the statements after it are not run.
QList<QList<QStringList>> runTogether(const QSqlDatabase& db, const QList<Statement>& statements);

}  // namespace PostgresHandle
