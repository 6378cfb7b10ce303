#pragma once

#include <QSqlDatabase>

class DatabaseError;
class QSqlDriver;

// Connections whose server went away. The statement that notices a lost connection marks it;
// the next use outside any transaction reopens it in place, so a desk works again once the
// server is back, without a restart and with every QSqlDatabase copy still valid.
namespace LostConnections {

// Marks the connection of `driver` when `error` says its server went away.
void noteFailure(const QSqlDriver* driver, const DatabaseError& error);
bool isLost(const QSqlDatabase& db);
// Drops the mark of a connection being closed for good.
void forget(const QSqlDatabase& db);
// Reopens a connection marked lost, or a PostgreSQL one its driver closed. A transaction still
// unwinding on it keeps it as it is: its remaining statements must fail rather than run outside the
// transaction. Throws a ConnectionLost DatabaseError, and keeps the mark, while the server cannot
// be reached.
void reviveIfLost(QSqlDatabase db);

}  // namespace LostConnections
