#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A trigram index of person names on SQLite (table t_person_gram), so that looking for a part
// of a name of three or more characters reads a few index entries instead of every name.
// Triggers on t_person keep it for every writer, this program's or any other; a bulk import
// sets the insert trigger aside and writes the grams itself (NameGramWriter).
// Grams compare like the names do: ASCII letters without regard to case, all else exactly.
namespace NameGrams {

inline constexpr int kLength = 3;

// Each run of three characters in `text`, once, in order of first appearance. Characters are
// counted as SQLite counts them (code points), so these are exactly the grams the triggers
// write for the same name.
QStringList of(const QString& text);

// True when this database keeps the index complete (SQLite, table and triggers present).
bool available(const QSqlDatabase& db);

// The statements that create the table and its triggers, for a new database.
const QStringList& createStatements();

// Brings a database made before the index, or one whose triggers were lost, up to date: the
// table and triggers are created and filled from t_person in one transaction. Returns false,
// leaving the database as it was, when it cannot be written now (read-only, locked); searches
// then read the names themselves.
bool ensure(const QSqlDatabase& db);

// The insert trigger, set aside and put back by a bulk writer.
extern const char* const kInsertTrigger;
QString createInsertTrigger();

}  // namespace NameGrams
