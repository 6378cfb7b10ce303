#pragma once

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

// Reads the rows of one select statement once, in order, without holding them (an export of
// the whole register). On SQLite the rows come through SQLite's own interface on the
// connection's handle, as UTF-8 straight from the file, because Qt's per-value conversions cost
// several times the reading itself; on other engines everything goes through Qt. Values are
// bound as Qt binds them. Failures throw DatabaseError.
class RowCursor {
 public:
  RowCursor(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
  ~RowCursor();
  RowCursor(const RowCursor&) = delete;
  RowCursor& operator=(const RowCursor&) = delete;

  // Moves to the next row; false after the last one.
  bool next();

  // The current row's values by column.
  bool isNull(int column) const;
  QByteArray text(int column) const;  // UTF-8
  qint64 integer(int column) const;
  bool truth(int column) const;
  QDate date(int column) const;  // invalid for Null or a text that is no date

 private:
  void bind(int position, const QVariant& value);
  [[noreturn]] void fail() const;

  QSqlQuery query_;
  sqlite3* handle_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  QList<QByteArray> bound_;  // the bound texts, alive as long as the statement
};
