#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct pg_conn;
struct pg_result;

// Rows added to one PostgreSQL table with COPY ... FROM STDIN on the connection's own libpq
// handle: a batch of rows costs one round trip instead of one a row, and the server parses no
// statement per row. The values travel as COPY data, never as statement text. Rows are gathered
// by add() and sent by send(); a failed send() leaves the transaction aborted, as any failed
// statement does.
class PostgresCopy {
 public:
  // `table` and `columns` are this program's own names, never values.
  PostgresCopy(const QSqlDatabase& db, const QString& table, const QStringList& columns);

  // Whether this connection takes COPY (an open PostgreSQL connection).
  bool available() const { return handle_ != nullptr; }

  // One row, a value for each column: QString, QByteArray (UTF-8 text), integers, bool, QDate
  // or Null.
  void add(const QVariantList& values);
  int pending() const { return rows_; }
  // Sends the rows gathered; throws DatabaseError. The rows are dropped either way.
  void send();

 private:
  [[noreturn]] void fail(const pg_result* result) const;

  QSqlDatabase db_;
  pg_conn* handle_ = nullptr;
  QByteArray statement_;
  QByteArray data_;
  int rows_ = 0;
};
