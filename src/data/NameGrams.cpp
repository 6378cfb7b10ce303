#include "data/NameGrams.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVarLengthArray>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace NameGrams {

const char* const kInsertTrigger = "t_person_gram_insert";

namespace {

const char* const kTriggers[] = {kInsertTrigger, "t_person_gram_update", "t_person_gram_delete"};

// The grams of one name as rows of (gram) — substr and length count characters, as of() does.
QString gramsOf(const QString& name) {
  return QStringLiteral(
             "WITH RECURSIVE at(n) AS (SELECT 1 WHERE length(%1) >= 3 UNION ALL "
             "SELECT n + 1 FROM at WHERE n + 3 <= length(%1)) SELECT substr(%1, n, 3)")
      .arg(name);
}

QString insertGrams(const QString& row) {
  return QStringLiteral("INSERT OR IGNORE INTO t_person_gram(gram, 编号) %1, %2.编号 FROM at;")
      .arg(gramsOf(row + QStringLiteral(".人员姓名")), row);
}

QString deleteGrams(const QString& row) {
  return QStringLiteral("DELETE FROM t_person_gram WHERE 编号 = %1.编号 AND gram IN (%2 FROM at);")
      .arg(row, gramsOf(row + QStringLiteral(".人员姓名")));
}

const QString kCreateTable = QStringLiteral(
    "CREATE TABLE t_person_gram (gram TEXT COLLATE NOCASE NOT NULL, 编号 INTEGER NOT NULL, "
    "PRIMARY KEY (gram, 编号)) WITHOUT ROWID");

QStringList triggerStatements() {
  return {
      createInsertTrigger(),
      QStringLiteral("CREATE TRIGGER t_person_gram_update AFTER UPDATE OF 编号, 人员姓名 ON "
                     "t_person BEGIN %1 %2 END")
          .arg(deleteGrams(QStringLiteral("OLD")), insertGrams(QStringLiteral("NEW"))),
      QStringLiteral("CREATE TRIGGER t_person_gram_delete AFTER DELETE ON t_person BEGIN %1 END")
          .arg(deleteGrams(QStringLiteral("OLD")))};
}

// Every name's grams, for a table filled after the names.
const QString kFill = QStringLiteral(
    "INSERT OR IGNORE INTO t_person_gram(gram, 编号) "
    "WITH RECURSIVE g(id, name, n) AS (SELECT 编号, 人员姓名, 1 FROM t_person "
    "WHERE length(人员姓名) >= 3 UNION ALL SELECT id, name, n + 1 FROM g "
    "WHERE n + 3 <= length(name)) SELECT substr(name, n, 3), id FROM g");

int presentParts(const QSqlDatabase& db) {
  QStringList names{QStringLiteral("t_person_gram")};
  for (const char* trigger : kTriggers) names << QString::fromLatin1(trigger);
  return Sql::scalar(db,
                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (?, ?, ?, ?) "
                                    "AND type IN ('table', 'trigger')"),
                     {names.at(0), names.at(1), names.at(2), names.at(3)})
      .toInt();
}

bool hasTable(const QSqlDatabase& db) {
  return Sql::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                        "AND name = 't_person_gram'"))
             .toInt() > 0;
}

const QString kTrigramIndex = QStringLiteral("t_person_人员姓名_trgm");

bool hasTrigramIndex(const QSqlDatabase& db) {
  return Sql::scalar(db,
                     QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = "
                                    "current_schema() AND indexname = ?"),
                     {kTrigramIndex})
             .toInt() > 0;
}

// The names as text (citext's LIKE is text's ILIKE), which pg_trgm indexes.
bool ensureTrigrams(const QSqlDatabase& db) {
  if (hasTrigramIndex(db)) return true;
  Transaction transaction(db);
  Sql::exec(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
  Sql::exec(db,
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON t_person USING gin ((人员姓名::text) "
                           "gin_trgm_ops)")
                .arg(kTrigramIndex));
  transaction.commit();
  return true;
}

}  // namespace

QList<QByteArray> encodedOf(QByteArrayView text) {
  // Where each character starts: UTF-8 continuation bytes are 10xxxxxx.
  QVarLengthArray<qsizetype, 32> starts;
  for (qsizetype i = 0; i < text.size(); ++i)
    if ((quint8(text[i]) & 0xC0) != 0x80) starts.append(i);
  starts.append(text.size());
  QList<QByteArray> grams;
  for (qsizetype k = 0; k + kLength < starts.size(); ++k) {
    const QByteArrayView gram = text.sliced(starts[k], starts[k + kLength] - starts[k]);
    if (!grams.contains(gram)) grams << gram.toByteArray();
  }
  return grams;
}

QStringList of(const QString& text) {
  QStringList grams;
  for (const QByteArray& gram : encodedOf(text.toUtf8())) grams << QString::fromUtf8(gram);
  return grams;
}

bool available(const QSqlDatabase& db) {
  return index(db) == Index::Grams;
}

Index index(const QSqlDatabase& db) {
  if (!Database::isPostgres(db)) return presentParts(db) == 4 ? Index::Grams : Index::None;
  return hasTrigramIndex(db) ? Index::Trigrams : Index::None;
}

QString createInsertTrigger() {
  return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON t_person BEGIN %2 END")
      .arg(QString::fromLatin1(kInsertTrigger), insertGrams(QStringLiteral("NEW")));
}

const QStringList& createStatements() {
  static const QStringList statements = QStringList{kCreateTable} + triggerStatements();
  return statements;
}

void drop(const QSqlDatabase& db) {
  if (hasTable(db)) Sql::exec(db, QStringLiteral("DROP TABLE t_person_gram"));
  for (const char* trigger : kTriggers)
    Sql::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QString::fromLatin1(trigger)));
}

bool ensure(const QSqlDatabase& db) {
  try {
    if (Database::isPostgres(db)) return ensureTrigrams(db);
    if (presentParts(db) == 4) return true;
    Transaction transaction(db);
    // Another desk opening the same file may have built it while this one waited.
    if (presentParts(db) == 4) return true;
    // Whatever part is missing, the index is rebuilt whole: without its triggers it may have
    // missed changes.
    drop(db);
    for (const QString& statement : createStatements()) Sql::exec(db, statement);
    Sql::exec(db, kFill);
    transaction.commit();
    return true;
  } catch (const DatabaseError& error) {
    if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
    qWarning("name index not built: %s", qPrintable(error.text()));
    return false;
  }
}

}  // namespace NameGrams
