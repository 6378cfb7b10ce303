/*
 * Builds SQL for one lookup table from its name and text column names, with every text passed as a
 * bound parameter, and runs it through Sql::exec. Reads return all rows or one row's texts.
 * Insert, update and remove each record an AuditLog line naming the action, the key or first text,
 * and column=value pairs. Update and remove load the row first, both to learn whether it still
 * exists and to log its old texts.
 */
#include "lookups/LookupStore.h"

#include "data/AuditLog.h"

#include <QSqlQuery>
#include <utility>

#include "data/SqlQuery.h"

LookupStore::LookupStore(QSqlDatabase db, LookupTable table)
    : db_(std::move(db)), table_(std::move(table)) {}

QList<QVariantList> LookupStore::rows() const {
  QSqlQuery query = Sql::exec(
      db_, QStringLiteral("SELECT 编号, ") % table_.textColumns.join(QStringLiteral(", ")) %
               QStringLiteral(" FROM ") % table_.name % QStringLiteral(" ORDER BY 编号"));
  QList<QVariantList> result;
  const int columns = int(table_.textColumns.size()) + 1;
  while (query.next()) {
    QVariantList row;
    row.reserve(columns);
    for (int column = 0; column < columns; ++column) row << query.value(column);
    result << row;
  }
  return result;
}

std::optional<QStringList> LookupStore::load(qint64 key) const {
  QSqlQuery query =
      Sql::exec(db_,
                QStringLiteral("SELECT ") % table_.textColumns.join(QStringLiteral(", ")) %
                    QStringLiteral(" FROM ") % table_.name % QStringLiteral(" WHERE 编号 = ?"),
                {key});
  // No row for the key gives nothing rather than empty texts, which is how update and remove tell
  // a gone row.
  if (!query.next()) return std::nullopt;
  QStringList texts;
  for (int column = 0; column < table_.textColumns.size(); ++column)
    texts << query.value(column).toString();
  return texts;
}

namespace {

// 职称 or 类型, for the log's actions.
QString kindOf(const LookupTable& table) {
  // Only t_level logs as 职称; every other table, t_type included, logs as 类型.
  return table.name == QStringLiteral("t_level") ? QStringLiteral("职称") : QStringLiteral("类型");
}

// Pairs names with texts by position, a missing text as empty: columns 类型名称, 类型简介 with texts {A}
// give "类型名称=A; 类型简介=".
QString joined(const QStringList& columns, const QStringList& texts) {
  QStringList parts;
  for (qsizetype i = 0; i < columns.size(); ++i)
    parts << columns.at(i) + QLatin1Char('=') + texts.value(i);
  return parts.join(QStringLiteral("; "));
}

}  // namespace

void LookupStore::insert(const QStringList& texts) const {
  QStringList marks;
  for (int i = 0; i < table_.textColumns.size(); ++i) marks << QStringLiteral("?");
  Sql::exec(db_,
            QStringLiteral("INSERT INTO ") % table_.name % QStringLiteral(" (") %
                table_.textColumns.join(QStringLiteral(", ")) % QStringLiteral(") VALUES (") %
                marks.join(QStringLiteral(", ")) % QStringLiteral(")"),
            bound(texts));
  // The log's subject is the first text, the name, as the new row's key is not read back.
  AuditLog(db_).record(QStringLiteral("添加") + kindOf(table_), texts.value(0),
                       joined(table_.textColumns, texts));
}

bool LookupStore::update(qint64 key, const QStringList& texts) const {
  const std::optional<QStringList> before = load(key);
  if (!before) return false;
  // Saved unchanged: nothing is written, and the log gets no line.
  QStringList after;
  // Pads or cuts the texts to the column count so the comparison with the loaded row goes column
  // for column.
  for (int i = 0; i < table_.textColumns.size(); ++i) after << texts.value(i);
  if (after == *before) return true;
  QStringList assignments;
  for (const QString& column : table_.textColumns) assignments << column % QStringLiteral(" = ?");
  QVariantList values = bound(texts);
  values << key;
  QSqlQuery query =
      Sql::exec(db_,
                QStringLiteral("UPDATE ") % table_.name % QStringLiteral(" SET ") %
                    assignments.join(QStringLiteral(", ")) % QStringLiteral(" WHERE 编号 = ?"),
                values);
  // A row deleted between the load and this statement affects nothing; the call reports false and
  // logs nothing.
  if (query.numRowsAffected() < 1) return false;
  AuditLog(db_).record(QStringLiteral("修改") + kindOf(table_), QString::number(key),
                       joined(table_.textColumns, *before) + QStringLiteral(" → ") +
                           joined(table_.textColumns, texts));
  return true;
}

std::optional<qint64> LookupStore::keyOfName(const QString& name, qint64 exceptKey) const {
  // When several other rows share the name, ORDER BY with LIMIT 1 returns the lowest key.
  QSqlQuery query = Sql::exec(db_,
                              QStringLiteral("SELECT 编号 FROM ") % table_.name %
                                  QStringLiteral(" WHERE ") % table_.textColumns.first() %
                                  QStringLiteral(" = ? AND 编号 <> ? ORDER BY 编号 LIMIT 1"),
                              {Sql::text(name), exceptKey});
  if (!query.next()) return std::nullopt;
  return query.value(0).toLongLong();
}

void LookupStore::remove(qint64 key) const {
  const std::optional<QStringList> before = load(key);
  // A row already gone returns before any DELETE, so nothing is logged for it.
  if (!before) return;
  Sql::exec(db_, QStringLiteral("DELETE FROM ") % table_.name % QStringLiteral(" WHERE 编号 = ?"),
            {key});
  AuditLog(db_).record(QStringLiteral("删除") + kindOf(table_), QString::number(key),
                       joined(table_.textColumns, *before));
}

// Yields exactly one value per text column, each through Sql::text: surplus texts are dropped and
// missing ones bound as the empty text, so two columns with one text give {text, empty}.
QVariantList LookupStore::bound(const QStringList& texts) const {
  QVariantList values;
  for (int i = 0; i < table_.textColumns.size(); ++i)
    values << Sql::text(i < texts.size() ? texts.at(i) : QString());
  return values;
}
