#pragma once

#include <QSqlDatabase>
#include <QString>

// A connection of its own to the main database, opened on the calling thread (any thread) and
// closed when this goes: for a long read or write that runs while the windows go on reading
// through the shared connection (on PostgreSQL two statements cannot stream their rows over
// one connection at once), such as an export, an import or the check before one. Opening
// throws DatabaseError, as opening the main connection does.
class SideConnection {
 public:
  SideConnection();
  ~SideConnection();
  SideConnection(const SideConnection&) = delete;
  SideConnection& operator=(const SideConnection&) = delete;

  const QSqlDatabase& db() const { return db_; }

 private:
  QString name_;
  QSqlDatabase db_;
};
