#pragma once

#include <QSqlDatabase>
#include <QStringList>
#include <functional>

struct MigrationPlan;

// Stores an old register's plan in a Velmora database, in one transaction: every row or none.
// Keys are kept and the sequences continue after the largest; the name index, the runs of keys
// and the register's counts are built as an import builds them; passwords are hashed as a new
// account's are. The old register's titles, certificate types and certificates take the place
// of the database's; its accounts join the database's (a name taken is renamed "name (2)").
// A database that holds persons is refused unless `replacePersons`, which deletes them first.
namespace RegisterMigration {

struct Result {
  QStringList renamed;  // accounts renamed for names the database held already
};

// Called now and then with the rows stored so far and their total.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Throws MigrationError (nothing written) when the plan has problems or the database holds
// persons, DatabaseError when the database refuses.
Result run(const QSqlDatabase& db, const MigrationPlan& plan, bool replacePersons,
           const Progress& progress = {});

// How many persons the database holds.
qint64 personsIn(const QSqlDatabase& db);

}  // namespace RegisterMigration
