#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// Counts kept by the database for the statistics, so that counting a million persons reads a
// few thousand rows instead of every person. Table t_statistics holds, per month of 登记时间
// (月份), grouping (分组) and value (值), the persons registered (人数) and the certificates
// they hold (证件数); triggers on t_person and t_favour keep it for every writer, this
// program's or any other. A bulk import sets the person insert trigger aside and writes its
// counts after its rows (StatisticsCountWriter).
//
// 月份: yyyy-MM for a 登记时间 that is a plain date, '' for Null; any other value is kept whole
// behind '~' (text) or '#' (a number), so that a range of days still compares it as the column
// does. The groupings:
// - district, sex, title: the trimmed text, '' when empty or Null; compared without regard to
//   letter case, as the columns are;
// - age: 'n:<years>' for a typed whole number, 'b:yyyy-MM' for the birth month of a plain
//   date (the day counts only near a birthday, and is then read from the person), 'd:<day>'
//   for any other birth value SQLite reads as a day, '' when neither is known;
// - issued: 是否办理;
// - type, issuemonth: per certificate key (类型编号; yyyy-MM of 办理时间), 人数 being the
//   persons holding at least one such certificate;
// - holders: 人数 the persons holding any certificate.
namespace StatisticsCounts {

// True when the table and all its triggers are present: the counts are then complete.
bool available(const QSqlDatabase& db);

// Creates and fills the table, its triggers and the birth-day index where missing, in one
// transaction. Returns false, leaving the database as it was, when it cannot be done now
// (read-only, locked); the statistics then count the rows themselves.
bool ensure(const QSqlDatabase& db);

// Removes the table and its triggers, where present.
void drop(const QSqlDatabase& db);

// The 月份 and age value of a t_person row `row`, exactly as the table keeps them.
QString monthKey(const QSqlDatabase& db, const QString& row);
QString ageKey(const QSqlDatabase& db, const QString& row);
// The condition that a person row has no typed age; the birth-day index holds those rows.
QString untypedAge(const QSqlDatabase& db, const QString& row);

// Adds the counts of the persons of t_person (as p) that `condition` selects; for a bulk
// writer whose insert trigger was set aside.
void addPersons(const QSqlDatabase& db, const QString& condition, const QVariantList& values);

// Sets the person insert trigger aside within the caller's transaction, and puts it back.
void suspendInsertTrigger(const QSqlDatabase& db);
void resumeInsertTrigger(const QSqlDatabase& db);

}  // namespace StatisticsCounts
