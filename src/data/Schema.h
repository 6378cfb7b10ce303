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

// The layout this program writes, kept in a SQLite database's user_version once it has been
// opened for writing. Raise it with every table or column added, so that a backup made by a
// later program is told from one this program can read.
inline constexpr int kVersion = 2;

// The tables and columns every database of the system has, in their defined order. Later
// additions (t_favour's 办理时间 and 经办人, t_user's 角色 and 停用, the log table t_log with its
// chain column 散列, the failed-login table t_login_failure) are not among them: a database
// made before them is still sound, and gets them when opened for writing.
const QVector<Table>& tables();

// Creates every table and index (in one transaction); the database must have none of them.
void create(const QSqlDatabase& db);
// Adds what databases made before them lack: t_favour's 办理时间 and 经办人, t_user's 角色
// and 停用, the log table and its 散列, t_login_failure. Accounts without a role become
// administrators, with a line in the log. Does nothing to a database that has them all.
void upgrade(const QSqlDatabase& db);
// Notes kVersion in a SQLite database written by this program (nothing on PostgreSQL).
void markVersion(const QSqlDatabase& db);

// Whether the database has the log table / t_favour's 办理时间 and 经办人 (a read-only opened
// older database may lack them).
bool hasLog(const QSqlDatabase& db);
// SQLite: gives a database the log table with its chain's column, if it lacks either, and
// nothing else (a restore carries log lines into an older backup's copy this way).
void ensureLog(const QSqlDatabase& db);
bool hasIssueDetails(const QSqlDatabase& db);
// The system's tables present in the database, by lower-case name.
QStringList existingTables(const QSqlDatabase& db);
// The columns of a table, in their order, as the engine reports them.
QStringList columnsOf(const QSqlDatabase& db, const QString& table);
// Problems found: missing tables, missing or misplaced columns, engine integrity.
QStringList check(const QSqlDatabase& db);

}  // namespace Schema
