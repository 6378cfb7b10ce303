#include "import/PersonImporter.h"

#include <QSqlQuery>
#include <algorithm>

#include "data/BulkStatement.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/NameGramWriter.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "import/PersonRow.h"
#include "import/PersonSheet.h"

namespace PersonImporter {
namespace {

constexpr int kProgressStep = 500;

QString insertStatement() {
  QStringList marks;
  for (qsizetype i = 0; i < PersonRow::columns().size(); ++i) marks << QStringLiteral("?");
  QStringList columns = PersonRow::columns();
  columns.insert(columns.size() - 1, QStringLiteral("是否办理"));
  marks.insert(marks.size() - 1, QStringLiteral("false"));
  // A repeated 编号 inserts nothing instead of failing, so the transaction stays usable
  // on every engine and the rows before it can be committed.
  return QStringLiteral("INSERT INTO t_person(%1) VALUES(%2) ON CONFLICT(编号) DO NOTHING")
      .arg(columns.join(u','), marks.join(u','));
}

// Moves the key sequence past the imported numbers, so persons added later by hand get
// fresh ones. SQLite's AUTOINCREMENT follows explicit keys by itself.
void advanceKeySequence(const QSqlDatabase& db, qint32 largest) {
  if (!Database::isPostgres(db) || largest < 1) return;
  Sql::exec(db,
            QStringLiteral("SELECT setval(s, GREATEST(?, COALESCE(pg_sequence_last_value(s), 0))) "
                           "FROM (SELECT pg_get_serial_sequence('t_person', '编号')::regclass AS "
                           "s) AS sequence"),
            {largest});
}

struct Attempt {
  int imported = 0;
  std::optional<ImportRefusal> refusal;
  bool failedInDatabase = false;  // the transaction had to be abandoned
};

// Inserts rows[0, limit) in one transaction; commits the rows before a refusal.
Attempt attempt(const QSqlDatabase& db, const QList<SheetRow>& rows, int limit,
                const Progress& progress) {
  Attempt result;
  Transaction transaction(db);
  NameGramWriter grams(db);
  BulkStatement insert(db, insertStatement());
  qint32 largest = 0;
  for (int i = 0; i < limit; ++i) {
    const SheetRow& row = rows.at(i);
    const int sheetRow = row.index + 1;
    PersonRow::Problem problem;
    const QVariantList values = PersonRow::values(row, &problem);
    if (values.isEmpty()) {
      result.refusal = ImportRefusal{sheetRow, problem.position, problem.reason, i};
      break;
    }
    int inserted = 0;
    try {
      inserted = insert.run(values);
    } catch (const DatabaseError& error) {
      if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
      // PostgreSQL abandons the whole transaction after a failed statement.
      result.refusal = ImportRefusal{sheetRow, -1,
                                     QStringLiteral("数据库拒绝了此行（%1）").arg(error.text()), i};
      result.failedInDatabase = true;
      return result;
    }
    if (inserted == 0) {
      result.refusal =
          ImportRefusal{sheetRow, 0, QStringLiteral("编号%1已存在").arg(values.first().toInt()), i};
      break;
    }
    grams.add(values.first().toInt(), values.at(1).toString());
    largest = std::max(largest, values.first().toInt());
    result.imported = i + 1;
    if (progress && result.imported % kProgressStep == 0) progress(result.imported, limit);
  }
  advanceKeySequence(db, largest);
  grams.finish();
  transaction.commit();
  return result;
}

}  // namespace

ImportResult importRows(const QSqlDatabase& db, const QList<SheetRow>& rows,
                        const Progress& progress) {
  int limit = int(rows.size());
  std::optional<ImportRefusal> refused;
  // After a statement the database refused, the rows before it are written again in a fresh
  // transaction; each round ends earlier, so this ends.
  while (true) {
    const Attempt result = attempt(db, rows, limit, progress);
    if (result.failedInDatabase) {
      refused = result.refusal;
      limit = result.refusal->importedBefore;
      continue;
    }
    if (result.refusal) refused = result.refusal;
    if (progress) progress(result.imported, int(rows.size()));
    return ImportResult{result.imported, refused};
  }
}

ImportResult importFile(const QSqlDatabase& db, const QString& path, const Progress& progress) {
  return importRows(db, PersonSheet::load(path), progress);
}

}  // namespace PersonImporter

QString ImportRefusal::text() const {
  const QString where =
      position >= 0
          ? QStringLiteral("工作表第%1行%2：").arg(sheetRow).arg(PersonRow::columnLabel(position))
          : QStringLiteral("工作表第%1行：").arg(sheetRow);
  return where + reason +
         QStringLiteral("。\n导入在此停止：此前的%1行已导入，此行及以后各行没有导入。")
             .arg(importedBefore);
}
