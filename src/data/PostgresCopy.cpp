/*
 * Sends rows to one PostgreSQL table in a single COPY FROM STDIN on the libpq handle behind a Qt
 * connection. The constructor finds that handle and builds the statement; without one, handle_
 * stays null and available() is false. add() appends each row to one buffer in COPY's text form
 * through appendValue() and appendText(). send() empties the buffer, starts COPY, writes the
 * buffer, ends COPY and reads every result. Any failure becomes a DatabaseError in fail(), which
 * is also reported to LostConnections.
 */
#include "data/PostgresCopy.h"

#include <libpq-fe.h>
#include <QDate>
#include <QSqlDriver>
#include <memory>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/LostConnections.h"

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// COPY's text form: tab between values, newline after the row, \N for Null, and the backslash,
// tab, newline and carriage return written as escapes.
void appendText(QByteArray& data, const char* text, qsizetype size) {
  // Bytes that need no escape are copied in runs, one append per run: "a\tb" becomes "a\\tb".
  const char* const end = text + size;
  const char* plain = text;
  for (const char* at = text; at < end; ++at) {
    char escape = 0;
    switch (*at) {
      case '\\':
        escape = '\\';
        break;
      case '\t':
        escape = 't';
        break;
      case '\n':
        escape = 'n';
        break;
      case '\r':
        escape = 'r';
        break;
      default:
        continue;
    }
    data.append(plain, at - plain);
    data.append('\\');
    data.append(escape);
    plain = at + 1;
  }
  data.append(plain, end - plain);
}

void appendValue(QByteArray& data, const QVariant& value) {
  if (value.isNull()) {
    data.append("\\N");
    return;
  }
  // Integers go through toLongLong, so UInt keeps its full range; a QByteArray is copied as its
  // raw bytes, and any other type goes through toString() in UTF-8.
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      data.append(value.toBool() ? 't' : 'f');
      break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
      data.append(QByteArray::number(value.toLongLong()));
      break;
    case QMetaType::QByteArray: {
      const auto* text = static_cast<const QByteArray*>(value.constData());
      appendText(data, text->constData(), text->size());
      break;
    }
    case QMetaType::QDate:
      data.append(value.toDate().toString(Qt::ISODate).toLatin1());
      break;
    default: {
      const QByteArray text = value.toString().toUtf8();
      appendText(data, text.constData(), text.size());
      break;
    }
  }
}

}  // namespace

PostgresCopy::PostgresCopy(const QSqlDatabase& db, const QString& table, const QStringList& columns)
    : db_(db) {
  // handle_ stays null, and send() must then not be called.
  if (!Database::isPostgres(db) || !db.isOpen()) return;
  const QVariant handle = db.driver()->handle();
  // Qt names the type after libpq's typedef or after the struct behind it.
  if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
    return;
  // The QVariant holds the pointer, so data() points at the pointer, not at the connection.
  handle_ = *static_cast<pg_conn* const*>(handle.data());
  statement_ = QStringLiteral("COPY %1(%2) FROM STDIN").arg(table, columns.join(u',')).toUtf8();
}

void PostgresCopy::add(const QVariantList& values) {
  for (qsizetype i = 0; i < values.size(); ++i) {
    // Tabs go only between values, and each row ends in a newline.
    if (i > 0) data_.append('\t');
    appendValue(data_, values.at(i));
  }
  data_.append('\n');
  ++rows_;
}

void PostgresCopy::fail(const pg_result* result) const {
  const char* sqlState = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const QString code = QString::fromUtf8(sqlState ? sqlState : "");
  // Either error field may be missing; the connection's own message then stands in for the text.
  const QString text = QString::fromUtf8(primary ? primary : PQerrorMessage(handle_)).trimmed();
  // A broken connection is reported as lost, with code "08006" when the server gave none; any
  // other failure uses "COPY" as its code.
  DatabaseError error =
      PQstatus(handle_) == CONNECTION_BAD
          ? DatabaseError(code.isEmpty() ? QStringLiteral("08006") : code, text,
                          DatabaseError::Kind::ConnectionLost)
          : DatabaseError::fromEngine(code.isEmpty() ? QStringLiteral("COPY") : code, text);
  LostConnections::noteFailure(db_.driver(), error);
  throw error;
}

void PostgresCopy::send() {
  Q_ASSERT(handle_);
  // The buffer and count are cleared before anything can throw, so the rows are dropped whether
  // the send succeeds or not.
  const QByteArray data = std::exchange(data_, {});
  rows_ = 0;
  Result started(PQexec(handle_, statement_.constData()), &PQclear);
  if (PQresultStatus(started.get()) != PGRES_COPY_IN) fail(started.get());
  started.reset();
  // On a failed write the server's answer below says why.
  if (!data.isEmpty()) PQputCopyData(handle_, data.constData(), static_cast<int>(data.size()));
  // An empty batch still ends the COPY, so the connection leaves COPY state.
  PQputCopyEnd(handle_, nullptr);
  Result first(PQgetResult(handle_), &PQclear);
  // The connection takes the next statement only once every result has been read.
  while (PGresult* more = PQgetResult(handle_)) PQclear(more);
  // Checked only after the drain, so a throw leaves no unread results on the connection.
  if (PQresultStatus(first.get()) != PGRES_COMMAND_OK) fail(first.get());
}
