#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// How many persons each run of 1024 keys of t_person holds, in t_person_block (块 = 编号 >> 10,
// 行数; on PostgreSQL a run's count is the sum of its rows). Triggers keep it for every writer,
// this program's or any other, so a grid knows the register's row count and where any row lies
// without counting the register.
namespace KeyBlocks {

inline constexpr int kBits = 10;
inline constexpr qint64 kSize = qint64(1) << kBits;

// The table of counts kept for `table` on this database, or an empty text when none is kept
// (another table, or a database not yet brought up to date, e.g. opened read-only).
QString countsFor(const QSqlDatabase& db, const QString& table);

// Brings a database made before the counts, or one whose triggers were lost, up to date: the
// table and triggers are created and filled from t_person in one transaction, with writers
// held off meanwhile. Returns false, leaving the database as it was, when it cannot be done
// now (read-only, locked); grids then count the register themselves.
bool ensure(const QSqlDatabase& db);

// Removes the table and its triggers, where present.
void drop(const QSqlDatabase& db);

// SQLite's insert trigger, set aside and put back by a bulk writer (KeyBlockWriter), and the
// statement that adds a count (?, ?) to a run.
extern const char* const kSqliteInsertTrigger;
QString sqliteInsertTrigger();
QString addCountStatement();

}  // namespace KeyBlocks
