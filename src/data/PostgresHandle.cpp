#include "data/PostgresHandle.h"

#include <libpq-fe.h>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <memory>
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

QList<QStringList> run(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  LostConnections::reviveIfLost(db);
  PGconn* connection = of(db);
  if (!connection)
    throw DatabaseError(QStringLiteral("CLOSED"), QStringLiteral("数据库没有打开"),
                        DatabaseError::Kind::ConnectionLost);
  std::vector<QByteArray> texts;
  std::vector<const char*> pointers;
  texts.reserve(values.size());
  for (const QVariant& value : values) {
    texts.push_back(textOf(value));
    pointers.push_back(value.isNull() ? nullptr : texts.back().constData());
  }
  const QByteArray statement = sql.toUtf8();
  const Result result(PQexecParams(connection, statement.constData(), int(pointers.size()), nullptr,
                                   pointers.data(), nullptr, nullptr, 0));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) fail(db, connection, result.get());
  QList<QStringList> rows;
  const int columns = PQnfields(result.get());
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    QStringList line;
    for (int column = 0; column < columns; ++column)
      line << (PQgetisnull(result.get(), row, column)
                   ? QString()
                   : QString::fromUtf8(PQgetvalue(result.get(), row, column)));
    rows << line;
  }
  return rows;
}

}  // namespace PostgresHandle
