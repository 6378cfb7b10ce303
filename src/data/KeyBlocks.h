#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// How many persons each run of 1024 keys of t_person holds, in t_person_block (块 = 编号 >> 10,
// 行数; on PostgreSQL a run's count is the sum of its rows), and the earliest and latest day of
// registration among them (最早, 最晚; a run's days only ever widen). Triggers keep it for every
// writer, this program's or any other, so a grid knows the register's row count and where any
// row lies without counting the register, and a search of some days knows which runs of keys
// can hold its persons.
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

// Keys from `first` up to, not including, `end`.
struct KeyRange {
  qint64 first = 0;
  qint64 end = 0;
};

// The runs of keys, from the smallest, that can hold persons registered from `from` to `to`
// (an invalid day leaves that end open), joined into ranges where they follow each other:
// as many as hold `persons` persons, in at most `most` ranges. No person of those days has a
// key below the end of the last range outside the ranges. Empty when the register holds no
// such person.
QVector<KeyRange> runsRegisteredWithin(const QSqlDatabase& db, const QDate& from, const QDate& to,
                                       qint64 persons, int most);

// Removes the table and its triggers, where present.
void drop(const QSqlDatabase& db);

// SQLite's insert trigger, set aside and put back by a bulk writer (KeyBlockWriter), and the
// statement that adds a count to a run and widens its days (run, count, earliest, latest).
extern const char* const kSqliteInsertTrigger;
QString sqliteInsertTrigger();
QString addCountStatement();

}  // namespace KeyBlocks
