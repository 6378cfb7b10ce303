#include "data/SqlQuery.h"

#include <QSqlError>

#include "data/DatabaseError.h"
#include "data/LostConnections.h"

namespace Sql {
namespace {

// A connection lost earlier is reopened here, before its next statement.
void ensureOpen(const QSqlDatabase& db) {
  LostConnections::reviveIfLost(db);
  if (!db.isValid() || !db.isOpen())
    throw DatabaseError(QStringLiteral("CLOSED"), QStringLiteral("数据库没有打开"),
                        DatabaseError::Kind::ConnectionLost);
}

[[noreturn]] void fail(const QSqlQuery& query) {
  const DatabaseError error = DatabaseError::fromSql(query.lastError());
  LostConnections::noteFailure(query.driver(), error);
  throw error;
}

}  // namespace

QSqlQuery prepare(const QSqlDatabase& db, const QString& sql) {
  ensureOpen(db);
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) fail(query);
  return query;
}

void run(QSqlQuery& query, const QVariantList& values) {
  for (int i = 0; i < values.size(); ++i) query.bindValue(i, values.at(i));
  if (!query.exec()) fail(query);
}

QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  if (values.isEmpty()) {
    // Without values there is nothing to bind; statements such as SET or CREATE cannot be
    // prepared on PostgreSQL anyway.
    ensureOpen(db);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) fail(query);
    return query;
  }
  QSqlQuery query = prepare(db, sql);
  run(query, values);
  return query;
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery query = exec(db, sql, values);
  if (!query.next()) return {};
  return query.value(0);
}

QVariant text(const QString& value) {
  if (value.isNull()) return QString(QLatin1String(""));
  return value;
}

}  // namespace Sql
