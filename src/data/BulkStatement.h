#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement run for many rows (an import). On SQLite the values are bound
// through SQLite's own interface on the connection's handle, because Qt's binding costs more
// than the insert itself, and the connection gets a larger page cache while the statement
// lives (rows that update four indexes would otherwise read the same pages back from the
// file again and again); on other engines everything goes through Qt. Values are always bound,
// never spliced into the statement. Failures throw DatabaseError.
class BulkStatement {
 public:
  BulkStatement(const QSqlDatabase& db, const QString& sql);
  ~BulkStatement();
  BulkStatement(const BulkStatement&) = delete;
  BulkStatement& operator=(const BulkStatement&) = delete;

  // Executes with these values (QString, integers, bool, QDate, or Null; a QByteArray is a
  // text in UTF-8, see encoded); returns the number of rows the statement changed.
  int run(const QVariantList& values);

  // The values with their texts and dates already in the UTF-8 this statement binds on SQLite,
  // so that a thread preparing rows can take that work off the one running the statement.
  // The texts all lie in *storage (one allocation for the row instead of one per text), which
  // must be kept as long as the values. Safe on any thread; worth it only where takesEncoded().
  static QVariantList encoded(QVariantList values, QByteArray* storage);
  bool takesEncoded() const { return handle_ != nullptr; }

 private:
  void bind(int position, const QVariant& value);
  [[noreturn]] void fail() const;

  QSqlQuery query_;
  sqlite3* handle_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  QByteArray previousCacheSize_;
  QList<QByteArray> texts_;  // the bound texts, alive until rebound
};
