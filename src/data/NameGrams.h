#pragma once

#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A trigram index of person names, so that looking for a part of a name of three or more
// characters reads a few index entries instead of every name.
// - SQLite: table t_person_gram. Triggers on t_person keep it for every writer, this
//   program's or any other; a bulk import sets the insert trigger aside and writes the grams
//   itself (NameGramWriter). Grams compare like the names do: ASCII letters without regard to
//   case, all else exactly.
// - PostgreSQL: a pg_trgm index on the names, where the server offers that extension.
namespace NameGrams {

enum class Index { None, Grams, Trigrams };

inline constexpr int kLength = 3;

// Each run of three characters in `text`, once, in order of first appearance. Characters are
// counted as SQLite counts them (code points), so these are exactly the grams the triggers
// write for the same name.
QStringList of(const QString& text);
// The same grams in UTF-8, as the index stores them, from the text in UTF-8.
QList<QByteArray> encodedOf(QByteArrayView text);

// True when this SQLite database keeps t_person_gram complete (table and triggers present).
bool available(const QSqlDatabase& db);
// The index a name search can use on this database.
Index index(const QSqlDatabase& db);

// The statements that create the table and its triggers, for a new database.
const QStringList& createStatements();

// Brings a database made before the index, or one whose triggers were lost, up to date: the
// table and triggers (or the pg_trgm index) are created and filled from t_person in one
// transaction. Returns false, leaving the database as it was, when it cannot be done now
// (read-only, locked, no pg_trgm on the server); searches then read the names themselves.
// Triggers made by an earlier version are replaced by today's; the index itself stays.
bool ensure(const QSqlDatabase& db);

// Removes the SQLite table and its triggers, where present.
void drop(const QSqlDatabase& db);

// The insert trigger, set aside and put back by a bulk writer.
extern const char* const kInsertTrigger;
QString createInsertTrigger();

}  // namespace NameGrams
