/*
 * Reads a select's rows through SQLite's C interface on the connection's own handle or, when
 * SqliteHandle::of gives none, through a QSqlQuery run in the constructor; every accessor branches
 * on handle_ the same way. On SQLite the constructor prepares and binds, next() steps, and the
 * destructor finalizes. Errors on that path are handed to SqliteHandle::fail.
 */
#include "data/RowCursor.h"

#include <sqlite3.h>
#include <QSqlError>

#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/SqlQuery.h"
#include "data/SqliteHandle.h"

namespace {

// Exactly n ASCII digits as a number, or -1 when any is not a digit: "07" gives 7, "0x" gives -1.
int digits(const char* text, int n) {
  int value = 0;
  for (int i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

RowCursor::RowCursor(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
    : handle_(SqliteHandle::of(db)) {
  if (!handle_) {
    query_ = Sql::exec(db, sql, values);
    return;
  }
  const QByteArray text = sql.toUtf8();
  // Only the first statement of sql is prepared; any text after it is ignored.
  if (sqlite3_prepare_v2(handle_, text.constData(), static_cast<int>(text.size()), &statement_,
                         nullptr) != SQLITE_OK)
    fail();
  // Sized once, before any binding, so each text keeps its own slot and the pointer handed to
  // SQLite stays valid while the statement lives.
  bound_.resize(values.size());
  // SQLite numbers its parameters from 1.
  for (int i = 0; i < values.size(); ++i) bind(i + 1, values.at(i));
}

RowCursor::~RowCursor() {
  if (statement_) sqlite3_finalize(statement_);
}

void RowCursor::fail() const {
  SqliteHandle::fail(handle_);
}

void RowCursor::bind(int position, const QVariant& value) {
  int status = SQLITE_OK;
  if (value.isNull()) {
    status = sqlite3_bind_null(statement_, position);
  } else {
    switch (value.metaType().id()) {
      // These go in as 64-bit integers, true as 1; other types, Double and ULongLong among them,
      // fall to the text branch.
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::Bool:
        status = sqlite3_bind_int64(statement_, position, value.toLongLong());
        break;
      default: {
        // As Qt binds them: a date as its ISO text, everything else as its text.
        QByteArray& text = bound_[position - 1];
        text = value.toString().toUtf8();
        status = sqlite3_bind_text(statement_, position, text.constData(),
                                   static_cast<int>(text.size()), SQLITE_STATIC);
        break;
      }
    }
  }
  if (status != SQLITE_OK) fail();
}

bool RowCursor::next() {
  if (!handle_) {
    if (query_.next()) return true;
    // A cursor that stops on an error must not pass for the end of the rows.
    if (query_.lastError().isValid()) throw DatabaseError::fromSql(query_.lastError());
    return false;
  }
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  // Any other status, such as SQLITE_BUSY, is an error, never the end of the rows.
  if (status != SQLITE_DONE) fail();
  return false;
}

bool RowCursor::isNull(int column) const {
  if (!handle_) return query_.value(column).isNull();
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

QByteArray RowCursor::text(int column) const {
  if (!handle_) return query_.value(column).toString().toUtf8();
  // The text is fetched before its byte count so the count is of the UTF-8 form; a Null column
  // gives an empty array.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return QByteArray(data, sqlite3_column_bytes(statement_, column));
}

qint64 RowCursor::integer(int column) const {
  if (!handle_) return query_.value(column).toLongLong();
  return sqlite3_column_int64(statement_, column);
}

bool RowCursor::truth(int column) const {
  if (!handle_) return query_.value(column).toBool();
  // Text "TRUE" or " 1 " counts as true, "yes" as false; an integer is true when nonzero, and Null
  // reads as 0, false.
  if (sqlite3_column_type(statement_, column) == SQLITE_TEXT) {
    const QByteArray value = text(column).trimmed().toLower();
    return value == "true" || value == "1";
  }
  return sqlite3_column_int64(statement_, column) != 0;
}

QDate RowCursor::date(int column) const {
  if (!handle_) return DateText::fromColumn(query_.value(column));
  if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return {};
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // The stored form, yyyy-MM-dd, read directly; anything else as the date helper reads it.
  if (sqlite3_column_bytes(statement_, column) == 10 && data[4] == '-' && data[7] == '-') {
    const int year = digits(data, 4);
    const int month = digits(data + 5, 2);
    const int day = digits(data + 8, 2);
    if (year >= 0 && month >= 0 && day >= 0) return QDate(year, month, day);
  }
  // Other lengths or separators, such as a date with a time after it, go through the shared
  // helper.
  return DateText::fromColumn(QString::fromUtf8(text(column)));
}
