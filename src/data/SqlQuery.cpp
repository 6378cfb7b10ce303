#include "data/SqlQuery.h"

#include <QSqlError>

#include "data/DatabaseError.h"

namespace Sql {

QSqlQuery prepare(const QSqlDatabase& db, const QString& sql) {
  if (!db.isValid() || !db.isOpen())
    throw DatabaseError(QStringLiteral("CLOSED"), QStringLiteral("数据库没有打开"),
                        DatabaseError::Kind::ConnectionLost);
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) throw DatabaseError::fromSql(query.lastError());
  return query;
}

void run(QSqlQuery& query, const QVariantList& values) {
  for (int i = 0; i < values.size(); ++i) query.bindValue(i, values.at(i));
  if (!query.exec()) throw DatabaseError::fromSql(query.lastError());
}

QSqlQuery exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  if (values.isEmpty()) {
    // Without values there is nothing to bind; statements such as SET or CREATE cannot be
    // prepared on PostgreSQL anyway.
    if (!db.isValid() || !db.isOpen())
      throw DatabaseError(QStringLiteral("CLOSED"), QStringLiteral("数据库没有打开"),
                          DatabaseError::Kind::ConnectionLost);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql)) throw DatabaseError::fromSql(query.lastError());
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
