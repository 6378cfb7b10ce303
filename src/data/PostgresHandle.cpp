#include "data/PostgresHandle.h"

#include <libpq-fe.h>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/LostConnections.h"

namespace PostgresHandle {
namespace {

struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

QByteArray textOf(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? "true" : "false";
  return value.toString().toUtf8();
}

[[noreturn]] void fail(const QSqlDatabase& db, PGconn* connection, const PGresult* result) {
  const QString code =
      result ? QString::fromUtf8(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
  const QString message =
      QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
  // Through QSqlError, so a lost server is told apart exactly as for Qt's own statements.
  DatabaseError error = DatabaseError::fromSql(
      QSqlError(message, message, QSqlError::StatementError, code.isEmpty() ? QString() : code));
  if (PQstatus(connection) == CONNECTION_BAD)
    error = DatabaseError(error.code(), error.message(), DatabaseError::Kind::ConnectionLost);
  LostConnections::noteFailure(db.driver(), error);
  throw error;
}

}  // namespace

PGconn* of(const QSqlDatabase& db) {
  if (!Database::isPostgres(db) || !db.isOpen()) return nullptr;
  const QVariant handle = db.driver()->handle();
  // Qt names the type as libpq declares it.
  if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
    return nullptr;
  return *static_cast<PGconn* const*>(handle.data());
}

namespace {

PGconn* connectionOf(const QSqlDatabase& db) {
  LostConnections::reviveIfLost(db);
  PGconn* connection = of(db);
  if (!connection)
    throw DatabaseError(QStringLiteral("CLOSED"), QStringLiteral("数据库没有打开"),
                        DatabaseError::Kind::ConnectionLost);
  return connection;
}

// A statement's values as libpq takes them: texts, a Null as a null pointer.
struct Values {
  explicit Values(const QVariantList& values) {
    texts.reserve(values.size());
    for (const QVariant& value : values) {
      texts.push_back(textOf(value));
      pointers.push_back(value.isNull() ? nullptr : texts.back().constData());
    }
  }
  std::vector<QByteArray> texts;
  std::vector<const char*> pointers;
};

bool succeeded(const PGresult* result) {
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

QList<QStringList> rowsOf(const PGresult* result) {
  QList<QStringList> rows;
  const int columns = PQnfields(result);
  for (int row = 0; row < PQntuples(result); ++row) {
    QStringList line;
    for (int column = 0; column < columns; ++column)
      line << (PQgetisnull(result, row, column)
                   ? QString()
                   : QString::fromUtf8(PQgetvalue(result, row, column)));
    rows << line;
  }
  return rows;
}

}  // namespace

QList<QList<QStringList>> runTogether(const QSqlDatabase& db, const QList<Statement>& statements) {
  PGconn* connection = connectionOf(db);
  // What a single statement's PQexecParams does first: the rest of an earlier query's rows
  // that nobody will read are let go.
  while (PGresult* earlier = PQgetResult(connection)) {
    const ExecStatusType status = PQresultStatus(earlier);
    PQclear(earlier);
    // A COPY under way is never let go (its state would come back for ever): the pipeline
    // refuses to start instead.
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) break;
  }
  if (PQenterPipelineMode(connection) != 1) fail(db, connection, nullptr);
  bool sent = true;
  for (const Statement& statement : statements) {
    const Values values(statement.values);
    const QByteArray sql = statement.sql.toUtf8();
    if (PQsendQueryParams(connection, sql.constData(), int(values.pointers.size()), nullptr,
                          values.pointers.data(), nullptr, nullptr, 0) != 1) {
      sent = false;
      break;
    }
  }
  sent = sent && PQpipelineSync(connection) == 1;
  QList<QList<QStringList>> answers;
  QList<QStringList> rows;  // of the statement whose results are being read
  bool answered = false;
  Result failure;
  bool lost = !sent;
  // Every result up to the pipeline's end is read, whatever happened, so the connection is
  // left as Qt's driver expects it. A statement's rows may come one at a time (single-row mode
  // left set by the driver); a null result ends each statement's.
  while (sent) {
    Result result(PQgetResult(connection));
    if (!result) {
      if (PQstatus(connection) == CONNECTION_BAD) {
        lost = true;
        break;
      }
      if (answered) answers << std::exchange(rows, {});
      answered = false;
      continue;
    }
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_PIPELINE_SYNC) break;
    if (status == PGRES_PIPELINE_ABORTED) continue;
    if (succeeded(result.get()) || status == PGRES_SINGLE_TUPLE) {
      rows += rowsOf(result.get());
      answered = true;
    } else if (!failure) {
      failure = std::move(result);
    }
  }
  if (!lost) PQexitPipelineMode(connection);
  if (lost || failure) fail(db, connection, failure.get());
  return answers;
}

QList<QStringList> run(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  PGconn* connection = connectionOf(db);
  const Values bound(values);
  const QByteArray statement = sql.toUtf8();
  const Result result(PQexecParams(connection, statement.constData(), int(bound.pointers.size()),
                                   nullptr, bound.pointers.data(), nullptr, nullptr, 0));
  if (!succeeded(result.get())) fail(db, connection, result.get());
  return rowsOf(result.get());
}

}  // namespace PostgresHandle
