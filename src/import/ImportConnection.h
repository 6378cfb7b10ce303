#pragma once

#include <QSqlDatabase>
#include <QString>

// A connection of the import window's own to the main database, opened here and closed when
// this ends, on the thread that made it: the import and the check before it each have one, so
// neither waits on the window's connection or on the other.
class ImportConnection {
 public:
  explicit ImportConnection(const QString& name);
  ~ImportConnection();
  ImportConnection(const ImportConnection&) = delete;
  ImportConnection& operator=(const ImportConnection&) = delete;

  const QSqlDatabase& db() const { return db_; }

 private:
  QString name_;
  QSqlDatabase db_;
};
