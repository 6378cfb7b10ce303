/*
 * Reads each lookup table's name column in key order into a string list, one entry per row.
 */
#include "data/LookupLists.h"

#include <QSqlQuery>

#include "data/SqlQuery.h"

namespace LookupLists {
namespace {

QStringList names(const QSqlDatabase& db, const QString& statement) {
  QStringList result;
  QSqlQuery query = Sql::exec(db, statement);
  while (query.next()) result << (query.value(0).isNull() ? QString() : query.value(0).toString());
  return result;
}

}  // namespace

QStringList titleNames(const QSqlDatabase& db) {
  return names(db, QStringLiteral("SELECT 职称名称 FROM t_level ORDER BY 编号"));
}

QStringList typeNames(const QSqlDatabase& db) {
  return names(db, QStringLiteral("SELECT 类型名称 FROM t_type ORDER BY 编号"));
}

}  // namespace LookupLists
