#pragma once

#include <QSqlDatabase>
#include <functional>

// One import at a time on a shared PostgreSQL register. Two imports at once would meet key by
// key, each stopping on the other's unsaved rows with nothing to show for it; instead the second
// one waits for the first to end, and says so. A database file needs no such lock: its writer
// lock already lets one import in at a time.
namespace ImportLock {

// Called with true when another desk's import holds the lock, then again now and then while it
// does; with false once it ended and the lock is taken.
using Waiting = std::function<void(bool waiting)>;

// Takes the lock inside the caller's transaction, which keeps it until it ends; waits for as
// long as another desk's import runs, however long that is.
void take(const QSqlDatabase& db, const Waiting& waiting = {});

}  // namespace ImportLock
