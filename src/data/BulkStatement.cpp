/*
 * Runs one prepared statement for many rows. With a SQLite handle, it prepares on the raw handle,
 * enlarges the page cache until the destructor restores it, and binds each value itself. Texts are
 * kept alive in texts_ or in the caller's storage. Without that handle, it uses a prepared
 * QSqlQuery. encoded lets another thread turn a row's strings and dates into UTF-8 before run
 * binds them.
 */
#include "data/BulkStatement.h"

#include <sqlite3.h>
#include <QDate>
#include <QStringEncoder>
#include <algorithm>

#include "data/SqlQuery.h"
#include "data/SqliteHandle.h"

BulkStatement::BulkStatement(const QSqlDatabase& db, const QString& sql)
    : handle_(SqliteHandle::of(db)) {
  if (!handle_) {
    query_ = Sql::prepare(db, sql);
    return;
  }
  // The larger cache is given back when the statement ends: a big cache makes reading a whole
  // index (a count) slower, as each cached page is a fresh allocation.
  sqlite3_stmt* size = nullptr;
  // The old size is kept only when it could be read. Otherwise previousCacheSize_ stays empty, and
  // the destructor leaves the larger cache in place.
  if (sqlite3_prepare_v2(handle_, "PRAGMA cache_size", -1, &size, nullptr) == SQLITE_OK &&
      sqlite3_step(size) == SQLITE_ROW)
    previousCacheSize_ = QByteArray::number(sqlite3_column_int64(size, 0));
  sqlite3_finalize(size);
  // A negative cache_size is counted in KiB, so this asks for 64 MiB.
  sqlite3_exec(handle_, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);

  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(handle_, text.constData(), static_cast<int>(text.size()), &statement_,
                         nullptr) != SQLITE_OK)
    fail();
}

BulkStatement::~BulkStatement() {
  if (statement_) sqlite3_finalize(statement_);
  if (handle_ && !previousCacheSize_.isEmpty())
    sqlite3_exec(handle_, QByteArray("PRAGMA cache_size=" + previousCacheSize_).constData(),
                 nullptr, nullptr, nullptr);
}

void BulkStatement::fail() const {
  SqliteHandle::fail(handle_);
}

namespace {

bool plainYear(const QDate& date) {
  return date.year() >= 1 && date.year() <= 9999;
}

// ISO text (2006-12-08) as Qt writes dates, without its general formatter; years outside
// 1..9999 go through Qt.
char* putIsoDate(const QDate& date, char* text) {
  // Years outside 1..9999 take Qt's own form. isoDateLength makes the same test, so the buffer is
  // sized to match.
  if (!plainYear(date)) {
    const QByteArray qt = date.toString(Qt::ISODate).toUtf8();
    return std::copy(qt.begin(), qt.end(), text);
  }
  const auto put = [&](int at, int value, int width) {
    // Writes the digits right to left with zero padding. For example, month 3 at width 2 gives
    // "03", and year 987 at width 4 gives "0987".
    for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
  };
  put(0, date.year(), 4);
  text[4] = '-';
  put(5, date.month(), 2);
  text[7] = '-';
  put(8, date.day(), 2);
  return text + 10;
}

qsizetype isoDateLength(const QDate& date) {
  return plainYear(date) ? 10 : date.toString(Qt::ISODate).toUtf8().size();
}

QByteArray isoDate(const QDate& date) {
  QByteArray text(isoDateLength(date), Qt::Uninitialized);
  putIsoDate(date, text.data());
  return text;
}

}  // namespace

QVariantList BulkStatement::encoded(QVariantList values, QByteArray* storage) {
  QStringEncoder encoder(QStringEncoder::Utf8);
  // Works in two passes. The first sums the most bytes that each string and date can need. The
  // second writes them into the one buffer. requiredSpace may exceed what is actually written,
  // which the assert allows.
  qsizetype space = 0;
  for (const QVariant& value : values) {
    if (value.isNull()) continue;
    const int type = value.metaType().id();
    if (type == QMetaType::QDate)
      space += isoDateLength(*static_cast<const QDate*>(value.constData()));
    else if (type == QMetaType::QString)
      space += encoder.requiredSpace(static_cast<const QString*>(value.constData())->size());
  }
  *storage = QByteArray(space, Qt::Uninitialized);
  char* const start = storage->data();  // never null, so an empty text stays a text
  char* out = start;
  for (QVariant& value : values) {
    if (value.isNull()) continue;
    const int type = value.metaType().id();
    char* const begin = out;
    if (type == QMetaType::QDate) {
      out = putIsoDate(*static_cast<const QDate*>(value.constData()), out);
    } else if (type == QMetaType::QString) {
      out = encoder.appendToBuffer(out, *static_cast<const QString*>(value.constData()));
    } else {
      continue;
    }
    // The value now points into storage without a copy, so freeing or reallocating storage
    // invalidates it. Integers and bools are left unchanged.
    value = QByteArray::fromRawData(begin, out - begin);
  }
  Q_ASSERT(out - start <= space);
  return values;
}

void BulkStatement::bind(int position, const QVariant& value) {
  int status = SQLITE_OK;
  if (value.isNull()) {
    status = sqlite3_bind_null(statement_, position);
  } else {
    switch (value.metaType().id()) {
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::Bool:
        status = sqlite3_bind_int64(statement_, position, value.toLongLong());
        break;
      case QMetaType::QByteArray: {
        // Bound in place: the caller's values outlive the step.
        const auto* text = static_cast<const QByteArray*>(value.constData());
        status = sqlite3_bind_text(statement_, position, text->constData(),
                                   static_cast<int>(text->size()), SQLITE_STATIC);
        break;
      }
      default: {
        // UTF-8, the database's own encoding, so SQLite need not convert; the text is kept
        // until the next run, so SQLite need not copy it either.
        QByteArray& text = texts_[position - 1];
        // texts_ holds one buffer per position. This text stays valid through the step and is
        // replaced when that position is bound on a later run.
        text = value.metaType().id() == QMetaType::QDate ? isoDate(value.toDate())
                                                         : value.toString().toUtf8();
        status = sqlite3_bind_text(statement_, position, text.constData(),
                                   static_cast<int>(text.size()), SQLITE_STATIC);
        break;
      }
    }
  }
  if (status != SQLITE_OK) fail();
}

int BulkStatement::run(const QVariantList& values) {
  if (!handle_) {
    // A pre-encoded QByteArray is turned back into a QString here, so Qt binds it as text.
    QVariantList texts = values;
    for (QVariant& value : texts)
      if (value.metaType().id() == QMetaType::QByteArray && !value.isNull())
        value = QString::fromUtf8(value.toByteArray());
    Sql::run(query_, texts);
    return query_.numRowsAffected();
  }
  // sqlite3_reset does not clear bindings, and every position in values is bound again below.
  sqlite3_reset(statement_);
  if (texts_.size() < values.size()) texts_.resize(values.size());
  for (int i = 0; i < values.size(); ++i) bind(i + 1, values.at(i));
  const int status = sqlite3_step(statement_);
  if (status != SQLITE_DONE && status != SQLITE_ROW) {
    sqlite3_reset(statement_);
    fail();
  }
  // sqlite3_changes counts the rows changed by the connection's most recent INSERT, UPDATE or
  // DELETE.
  return sqlite3_changes(handle_);
}
