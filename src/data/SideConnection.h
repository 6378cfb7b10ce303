#pragma once

#include <QSqlDatabase>
#include <QString>

// A connection of its own to the database of `main`, for a long read (an export) that runs
// while the window's grids go on reading through the shared connection: on PostgreSQL two
// statements cannot stream their rows over one connection at once. Closed when it goes.
// Opening throws DatabaseError.
class SideConnection {
 public:
  explicit SideConnection(const QSqlDatabase& main);
  ~SideConnection();
  SideConnection(const SideConnection&) = delete;
  SideConnection& operator=(const SideConnection&) = delete;

  const QSqlDatabase& db() const { return db_; }

 private:
  QString name_;
  QSqlDatabase db_;
};
