#include "data/NameGrams.h"

#include <QDebug>
#include <QSet>
#include <QSqlQuery>
#include <QVarLengthArray>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/NameGramWriter.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace NameGrams {

const char* const kInsertTrigger = "t_person_gram_insert";

namespace {

const char* const kTriggers[] = {kInsertTrigger, "t_person_gram_update", "t_person_gram_delete"};

// The grams of one name as rows of at(gram, ...more), with `more` the further columns of each
// row. The name is read as its UTF-8 bytes: substr and length over text count characters from
// the start at every step, which made long names cost the square of their length; over bytes
// they go straight to a place. Each step moves the starts of four characters a, b, c, d one
// character on, the width of a character read from its first byte.
QString gramsOf(const QString& name, const QString& more) {
  const QString bytes = QStringLiteral("CAST(%1 AS BLOB)").arg(name);
  const QString lead = QStringLiteral("substr(%1, d, 1)").arg(bytes);
  return QStringLiteral(
             "WITH RECURSIVE at(a, b, c, d) AS (SELECT 0, 0, 0, 1 UNION ALL "
             "SELECT b, c, d, d + CASE WHEN %2 < x'C0' THEN 1 WHEN %2 < x'E0' THEN 2 "
             "WHEN %2 < x'F0' THEN 3 ELSE 4 END FROM at WHERE d <= length(%1)) "
             "SELECT CAST(substr(%1, a, d - a) AS TEXT)%3 FROM at WHERE a > 0")
      .arg(bytes, lead, more);
}

QString insertGrams(const QString& row) {
  return QStringLiteral("INSERT OR IGNORE INTO t_person_gram(gram, 编号) %1;")
      .arg(gramsOf(row + QStringLiteral(".人员姓名"), QStringLiteral(", %1.编号").arg(row)));
}

QString deleteGrams(const QString& row) {
  return QStringLiteral("DELETE FROM t_person_gram WHERE 编号 = %1.编号 AND gram IN (%2);")
      .arg(row, gramsOf(row + QStringLiteral(".人员姓名"), QString()));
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

int presentParts(const QSqlDatabase& db) {
  QStringList names{QStringLiteral("t_person_gram")};
  for (const char* trigger : kTriggers) names << QString::fromLatin1(trigger);
  return Sql::scalar(db,
                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (?, ?, ?, ?) "
                                    "AND type IN ('table', 'trigger')"),
                     {names.at(0), names.at(1), names.at(2), names.at(3)})
      .toInt();
}

// True when the triggers are the ones this program makes: a database made by an earlier
// version may hold triggers that do the same work more slowly.
bool triggersCurrent(const QSqlDatabase& db) {
  QSqlQuery query = Sql::exec(db,
                              QStringLiteral("SELECT sql FROM sqlite_master WHERE type = "
                                             "'trigger' AND name IN (?, ?, ?)"),
                              {QString::fromLatin1(kTriggers[0]), QString::fromLatin1(kTriggers[1]),
                               QString::fromLatin1(kTriggers[2])});
  QStringList present;
  while (query.next()) present << query.value(0).toString();
  for (const QString& statement : triggerStatements())
    if (!present.contains(statement)) return false;
  return true;
}

// The triggers replaced by today's; the index they keep means the same, so it stays.
void renewTriggers(const QSqlDatabase& db) {
  Transaction transaction(db);
  if (triggersCurrent(db)) return;
  for (const char* trigger : kTriggers)
    Sql::exec(db, QStringLiteral("DROP TRIGGER %1").arg(QString::fromLatin1(trigger)));
  for (const QString& statement : triggerStatements()) Sql::exec(db, statement);
  transaction.commit();
}

// Every name's grams, for a table made after the names. One statement takes the names of
// ordinary length, carrying each name from step to step; for a long name that would cost the
// square of its length, so those go through the bulk writer.
constexpr int kLongName = 100;

const QString kFill = QStringLiteral(
    "INSERT OR IGNORE INTO t_person_gram(gram, 编号) "
    "WITH RECURSIVE g(id, name, n) AS (SELECT 编号, 人员姓名, 1 FROM t_person "
    "WHERE length(人员姓名) BETWEEN 3 AND ? UNION ALL SELECT id, name, n + 1 FROM g "
    "WHERE n + 3 <= length(name)) SELECT substr(name, n, 3), id FROM g");

void fill(const QSqlDatabase& db) {
  Sql::exec(db, kFill, {kLongName});
  NameGramWriter grams(db);
  QSqlQuery names = Sql::exec(
      db, QStringLiteral("SELECT 编号, 人员姓名 FROM t_person WHERE length(人员姓名) > ?"),
      {kLongName});
  while (names.next()) grams.add(names.value(0).toLongLong(), names.value(1).toString());
  grams.finish();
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
  // A few grams are quickest looked for in the list itself; a long name's need a set, or the
  // search would cost the square of the name's length.
  const bool many = starts.size() - kLength > 32;
  QSet<QByteArrayView> seen;
  for (qsizetype k = 0; k + kLength < starts.size(); ++k) {
    const QByteArrayView gram = text.sliced(starts[k], starts[k + kLength] - starts[k]);
    if (many) {
      if (seen.contains(gram)) continue;
      seen.insert(gram);
    } else if (grams.contains(gram)) {
      continue;
    }
    grams << gram.toByteArray();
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
    if (presentParts(db) == 4) {
      if (!triggersCurrent(db)) {
        try {
          renewTriggers(db);
        } catch (const DatabaseError& error) {
          // The triggers there keep the index right, only more slowly; another opening
          // renews them.
          if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
          qWarning("name index triggers not renewed: %s", qPrintable(error.text()));
        }
      }
      return true;
    }
    Transaction transaction(db);
    // Another desk opening the same file may have built it while this one waited.
    if (presentParts(db) == 4) return true;
    // Whatever part is missing, the index is rebuilt whole: without its triggers it may have
    // missed changes.
    drop(db);
    for (const QString& statement : createStatements()) Sql::exec(db, statement);
    fill(db);
    transaction.commit();
    return true;
  } catch (const DatabaseError& error) {
    if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
    qWarning("name index not built: %s", qPrintable(error.text()));
    return false;
  }
}

}  // namespace NameGrams
