#pragma once

#include <QSqlDatabase>
#include <QString>

// What serves a search for one or two characters of a name, which no three-character gram
// reaches.
// - SQLite: an index of the names with their day of registration. Reading it whole finds the
//   persons in a range of days without visiting the table; the table's date index alone would
//   fetch every person of the range to look at the name.
// - PostgreSQL: a GIN index over each name's one- and two-character pieces, in lower case as
//   citext compares them.
namespace ShortNameIndex {

enum class Kind { None, NamesWithDates, Pieces };

// The index present on this database.
Kind of(const QSqlDatabase& db);

// SQLite: the statement that creates the index, for a new database.
QString createStatement();

// PostgreSQL: a condition, true for the names holding every piece of the text bound to its one
// placeholder, in the form the index serves. It narrows; the caller's LIKE still decides.
QString piecesCondition();

// Creates the index where it is missing. Returns false, leaving the database as it was, when
// that cannot be done now (locked, read-only): searches then read the names themselves.
bool ensure(const QSqlDatabase& db);

}  // namespace ShortNameIndex
