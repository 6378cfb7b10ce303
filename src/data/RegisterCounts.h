#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <utility>

// How many persons, and how many certificates of theirs, the register holds by month of
// registration and by each value the statistics group by, in t_person_count (类, 月份, 值,
// 人数, 次数). Triggers on t_person and t_favour keep it for every writer, so counting a
// million persons reads a few thousand rows instead of the register.
//
// Kinds (类) and their values (值), each row for the persons registered in 月份 (yyyy-MM, or
// empty for none):
//   d 所在区, s 人员性别, t 人员职称: the value trimmed of spaces (empty for none);
//   i 是否办理: '1' or '0' as stored;
//   a age: 'n' and the first age of the band (0, 30, 40, 50) of the typed age when it is a
//     whole number of 1-3 digits, else 'b' and the yyyy-MM of 出生年月, else empty;
//   for these, 人数 persons and 次数 the certificates recorded for their 证件号码;
//   T 类型编号: persons holding one or more of each type, and certificates;
//   M month of 办理时间: persons holding one or more issued that month, and certificates;
//   H (value empty): persons holding any certificate, and certificates.
// On SQLite a key has one row; on PostgreSQL a key's counts are the sum of its rows, which
// writers only ever add (desks never wait on each other's rows), folded when a desk opens.
namespace RegisterCounts {

inline const QString kTable = QStringLiteral("t_person_count");

// Whether the counts are kept on this database (table, triggers and birth-day index present).
bool kept(const QSqlDatabase& db);

// Brings a database up to date: creates and fills the counts in one transaction, with
// writers held off meanwhile, where they are missing or incomplete. Returns false, leaving
// the database as it was, when that cannot be done now (read-only, locked); the statistics
// then count the register itself.
bool ensure(const QSqlDatabase& db);

// Removes the table, its triggers and its index, where present.
void drop(const QSqlDatabase& db);

// For a bulk writer (RegisterCountWriter) inside its transaction: the person insert trigger
// stands aside until resume(). On SQLite it is dropped (a rollback brings it back); on
// PostgreSQL the trigger skips this transaction's inserts.
void pause(const QSqlDatabase& db);
void resume(const QSqlDatabase& db);

// The condition that a person's age is typed as a whole number of one to three digits, which
// then stands for its age. `table` is the alias of t_person in a statement, or empty.
QString ageTyped(bool postgres, const QString& table = {});
// The opposite, Null counted as not typed: the persons the index of birth days holds (their
// age is counted from the birth day). A statement that is to use the index states this
// condition word for word.
QString ageNotTyped(bool postgres, const QString& table = {});

// Adds one row of counts: ?, ?, ?, ?, ? for 类, 月份, 值, 人数, 次数.
QString addStatement(const QSqlDatabase& db);

// Runs of keys (first, last), both included.
using KeyRuns = QList<std::pair<qint64, qint64>>;
// Adds, in one statement, the counts of the certificates recorded for the persons whose 编号
// lies in `runs`, as if they were recorded only now (a bulk writer's persons, whose own counts
// it added itself).
void addCertificatesOf(const QSqlDatabase& db, const KeyRuns& runs);
// PostgreSQL: takes, until the end of the transaction, the locks every change of a person or
// a certificate takes for its identity numbers; does nothing on SQLite.
void lockEveryNumber(const QSqlDatabase& db);

// A key of the counts whose kept value is not what the register counts.
struct Difference {
  QString kind;  // 类
  QString month;
  QString value;
  qint64 keptPersons = 0, keptCertificates = 0;
  qint64 countedPersons = 0, countedCertificates = 0;
};
// The first key (by kind, month and value) whose kept counts differ from a count of the
// register itself, read in one snapshot; none when they agree or are not kept.
std::optional<Difference> firstDifference(const QSqlDatabase& db);
// Counts the register anew into the kept counts (making them where they are missing), with
// writers held off meanwhile. Throws DatabaseError.
void rebuild(const QSqlDatabase& db);

}  // namespace RegisterCounts
