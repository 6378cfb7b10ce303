/*
 * Keeps t_person_count, a table of counts by kind, month and value, in step with t_person and
 * t_favour through triggers. The triggers are built here as SQL text: row triggers over NEW and
 * OLD on SQLite, statement triggers over transition tables on PostgreSQL. Counting builds every
 * counting query. make() drops whatever exists, creates the table, triggers and a partial birth
 * index, then fills the table from the whole register. ensure() makes the counts when any part is
 * missing, pause() and resume() let a bulk writer count its own inserts, and firstDifference()
 * compares the kept counts with a fresh count.
 */
#include "data/RegisterCounts.h"

#include <QDebug>
#include <QStringList>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace RegisterCounts {
namespace {

// One of the eight objects kept() requires, with the table and the six triggers.
const QString kBirthIndex = QStringLiteral("t_person_出生年月");
const QStringList kPersonTriggers = {QStringLiteral("t_person_count_insert"),
                                     QStringLiteral("t_person_count_delete"),
                                     QStringLiteral("t_person_count_update")};
const QStringList kFavourTriggers = {QStringLiteral("t_favour_count_insert"),
                                     QStringLiteral("t_favour_count_delete"),
                                     QStringLiteral("t_favour_count_update")};
// The only columns a person source exposes to the counting queries; rowOf and personsWhere select
// exactly these.
const QStringList kPersonColumns = {
    QStringLiteral("编号"),     QStringLiteral("登记时间"), QStringLiteral("所在区"),
    QStringLiteral("人员性别"), QStringLiteral("人员职称"), QStringLiteral("人员年龄"),
    QStringLiteral("出生年月"), QStringLiteral("是否办理"), QStringLiteral("证件号码")};
const QStringList kFavourColumns = {QStringLiteral("人员编号"), QStringLiteral("类型编号"),
                                    QStringLiteral("办理时间")};
// The kinds each person counts under once.
const QString kPersonKinds = QStringLiteral("dstia");
// The locks of identity numbers (PostgreSQL): advisory locks (kLockSpace, 0..63).
constexpr int kLockSpace = 1447382083;
// Set (transaction-local) while a bulk writer counts its persons itself.
const QString kBulkSetting = QStringLiteral("velmora.bulk_counts");

// UNION ALL rather than UNION: two parts that give the same row must both be summed. Two identical
// rows ('d', month, value, 1, 0) would collapse into one under UNION.
QString unionAll(const QStringList& parts) {
  return parts.join(QStringLiteral(" UNION ALL "));
}

// The statements that count a set of persons (alias p, columns kPersonColumns) and their
// certificates (alias f, columns kFavourColumns), each giving rows (类, 月份, 值, 人数, 次数)
// times a sign. A person's counts are the sum of three parts: the person itself, each pair of
// it and one of its certificates, and the types, months and holding that count a person once
// however many certificates it has. Only the last is not a sum over certificates, so a
// change of certificates recounts it from the whole of them before and after.
class Counting {
 public:
  // join: how a person (p) and a certificate (f) belong together, where not by the number.
  explicit Counting(bool postgres, QString join = {})
      : postgres_(postgres), join_(std::move(join)) {}

  // Makes one SELECT per kind in kPersonKinds, grouped by month and value. A sign of 1 adds a set
  // of persons and -1 takes it off; the kind letter goes into the SQL as a literal.
  QString persons(const QString& persons, int sign) const {
    QStringList parts;
    for (const QChar kind : kPersonKinds)
      parts << QStringLiteral(
                   "SELECT '%1' AS 类, %2 AS 月份, %3 AS 值, %4 * count(*) AS 人数, "
                   "0 AS 次数 FROM %5 p GROUP BY 2, 3")
                   .arg(kind)
                   .arg(month(), value(kind))
                   .arg(sign)
                   .arg(persons);
    return unionAll(parts);
  }

  // Counts each pair of a person and a certificate in 次数, under the person's five kinds and also
  // under 'T' (the certificate's 类型编号), 'M' (the month of its 办理时间) and 'H' (one empty value). 人数
  // is 0 here because persons() and holders() count the persons.
  QString pairs(const QString& persons, const QString& favours, int sign) const {
    QStringList parts;
    for (const QChar kind : kPersonKinds) parts << pair(kind, value(kind), persons, favours, sign);
    parts << pair(u'T', type(), persons, favours, sign)
          << pair(u'M', issueMonth(), persons, favours, sign)
          << pair(u'H', QStringLiteral("''"), persons, favours, sign);
    return unionAll(parts);
  }

  // count(DISTINCT p.编号) counts a person once per group, however many of its certificates fall
  // there. A person with two certificates of one type adds 1 to that 'T' row, not 2. This part is
  // not a sum over certificates, so a certificate change counts it over the whole set after the
  // change minus the whole set before.
  QString holders(const QString& persons, const QString& favours, int sign) const {
    QStringList parts;
    for (const auto& [kind, value] :
         {std::pair{u'T', type()}, {u'M', issueMonth()}, {u'H', QStringLiteral("''")}})
      parts << QStringLiteral(
                   "SELECT '%1' AS 类, %2 AS 月份, %3 AS 值, %4 * count(DISTINCT p.编号) "
                   "AS 人数, 0 AS 次数 FROM %5 p JOIN %6 f ON %7 GROUP BY 2, 3")
                   .arg(QChar(kind))
                   .arg(month(), value)
                   .arg(sign)
                   .arg(persons, favours, join());
    return unionAll(parts);
  }

  // Everything a set of persons counts with these certificates.
  QString all(const QString& persons, const QString& favours, int sign) const {
    // A person with no certificate counts only through persons(), since the joins in pairs() and
    // holders() leave it out.
    return unionAll({this->persons(persons, sign), pairs(persons, favours, sign),
                     holders(persons, favours, sign)});
  }

  // Adds the rows of `parts`, merged by key, to the counts.
  QString add(const QString& parts) const {
    // Groups the union by key first, so each run inserts at most one row per key. Keys whose two
    // sums are both 0 are dropped, such as the -1 and +1 of an update that changed nothing
    // counted. On PostgreSQL each row is appended, so a key can gather several rows; on SQLite
    // kMerge adds it into the existing row.
    QString sql = QStringLiteral(
                      "INSERT INTO t_person_count(类, 月份, 值, 人数, 次数) SELECT 类, 月份, 值, "
                      "sum(人数), sum(次数) FROM (%1) AS parts GROUP BY 1, 2, 3 HAVING sum(人数) "
                      "<> 0 OR sum(次数) <> 0")
                      .arg(parts);
    if (!postgres_) sql += kMerge;
    return sql;
  }

  // Relies on the PRIMARY KEY (类, 月份, 值) of the SQLite table. The PostgreSQL table has no such
  // key, so add() and addStatement use this on SQLite only.
  static inline const QString kMerge = QStringLiteral(
      " ON CONFLICT(类, 月份, 值) DO UPDATE SET 人数 = 人数 + excluded.人数, 次数 = 次数 + "
      "excluded.次数");

 private:
  QString pair(QChar kind, const QString& value, const QString& persons, const QString& favours,
               int sign) const {
    return QStringLiteral(
               "SELECT '%1' AS 类, %2 AS 月份, %3 AS 值, 0 AS 人数, %4 * count(*) AS 次数 "
               "FROM %5 p JOIN %6 f ON %7 GROUP BY 2, 3")
        .arg(kind)
        .arg(month(), value)
        .arg(sign)
        .arg(persons, favours, join());
  }

  // A certificate belongs to the person whose 证件号码 equals its 人员编号. On SQLite the comparison is
  // NOCASE, which folds ASCII letters only; on PostgreSQL it is exact.
  QString join() const {
    if (!join_.isEmpty()) return join_;
    return postgres_ ? QStringLiteral("f.人员编号 = p.证件号码")
                     : QStringLiteral("f.人员编号 = p.证件号码 COLLATE NOCASE");
  }

  // Both give "YYYY-MM", or "" when there is no date. The SQLite form takes the first seven
  // characters of the stored value, so it expects dates stored as ISO text.
  QString month() const {
    return postgres_ ? QStringLiteral("coalesce(to_char(p.登记时间, 'YYYY-MM'), '')")
                     : QStringLiteral("coalesce(substr(p.登记时间, 1, 7), '')");
  }

  // trim removes spaces only on both engines, as trimmedOfSpaces does in RegisterCountWriter; a
  // Null counts as "".
  QString text(const QString& column) const {
    return postgres_ ? QStringLiteral("coalesce(trim(p.%1::text), '')").arg(column)
                     : QStringLiteral("coalesce(trim(p.%1), '')").arg(column);
  }

  // Gives the same texts as RegisterCountWriter::valueOf for each kind.
  QString value(QChar kind) const {
    switch (kind.unicode()) {
      case u'd':
        return text(QStringLiteral("所在区"));
      case u's':
        return text(QStringLiteral("人员性别"));
      case u't':
        return text(QStringLiteral("人员职称"));
      case u'i':
        return postgres_ ? QStringLiteral("CASE WHEN p.是否办理 THEN '1' ELSE '0' END")
                         : QStringLiteral("CAST(p.是否办理 AS TEXT)");
      default:
        // A typed age counts by the first age of its band, which no day changes.
        return QStringLiteral("CASE WHEN %1 THEN 'n' || %2 ELSE coalesce('b' || %3, '') END")
            .arg(ageTyped(postgres_, QStringLiteral("p")),
                 bandOf(postgres_ ? QStringLiteral("trim(p.人员年龄::text)::int")
                                  : QStringLiteral("CAST(trim(p.人员年龄) AS INTEGER)")),
                 postgres_ ? QStringLiteral("to_char(p.出生年月, 'YYYY-MM')")
                           : QStringLiteral("strftime('%Y-%m', p.出生年月)"));
    }
  }

  // %1 appears four times, so the age expression is repeated in full. Bands are under 30, 30–39,
  // 40–49, and 50 or more: 37 gives 30.
  static QString bandOf(const QString& age) {
    return QStringLiteral(
               "CASE WHEN %1 < 30 THEN 0 WHEN %1 < 40 THEN 30 WHEN %1 < 50 THEN 40 "
               "ELSE 50 END")
        .arg(age);
  }

  // A Null 类型编号 counts under "".
  QString type() const {
    return postgres_ ? QStringLiteral("coalesce(f.类型编号::text, '')")
                     : QStringLiteral("coalesce(CAST(f.类型编号 AS TEXT), '')");
  }

  QString issueMonth() const {
    return postgres_ ? QStringLiteral("coalesce(to_char(f.办理时间, 'YYYY-MM'), '')")
                     : QStringLiteral("coalesce(substr(f.办理时间, 1, 7), '')");
  }

  bool postgres_;
  QString join_;
};

// A row of NEW or OLD as a one-row source (SQLite triggers).
QString rowOf(const QString& which, const QStringList& columns) {
  // Builds a SELECT without FROM, such as (SELECT NEW.编号 AS 编号, ...), which the counting queries
  // read as a one-row table aliased p or f.
  QStringList items;
  for (const QString& column : columns) items << QStringLiteral("%1.%2 AS %2").arg(which, column);
  return QStringLiteral("(SELECT %1)").arg(items.join(QStringLiteral(", ")));
}

// Selects the same columns as rowOf, so Counting can read either source the same way.
QString personsWhere(const QString& condition) {
  return QStringLiteral("(SELECT %1 FROM t_person WHERE %2)")
      .arg(kPersonColumns.join(QStringLiteral(", ")), condition);
}

QString favoursWhere(const QString& condition) {
  return QStringLiteral("(SELECT %1 FROM t_favour WHERE %2)")
      .arg(kFavourColumns.join(QStringLiteral(", ")), condition);
}

// Kept as its own function because resume() recreates exactly this trigger after pause() dropped
// it. Each inserted row counts itself together with the certificates already in t_favour.
QString sqliteInsertTrigger() {
  const Counting counting(false);
  return QStringLiteral(
             "CREATE TRIGGER t_person_count_insert AFTER INSERT ON t_person BEGIN %1; "
             "END")
      .arg(counting.add(counting.all(rowOf(QStringLiteral("NEW"), kPersonColumns),
                                     QStringLiteral("t_favour"), 1)));
}

QStringList sqliteStatements() {
  const Counting c(false);
  const QString favours = QStringLiteral("t_favour");
  const QString oldPerson = rowOf(QStringLiteral("OLD"), kPersonColumns);
  const QString newPerson = rowOf(QStringLiteral("NEW"), kPersonColumns);
  const QString oldFavour = rowOf(QStringLiteral("OLD"), kFavourColumns);
  const QString newFavour = rowOf(QStringLiteral("NEW"), kFavourColumns);
  const QString columns = kFavourColumns.join(QStringLiteral(", "));
  // The certificates of the persons concerned as they were before the statement.
  const QString beforeInsert =
      favoursWhere(QStringLiteral("人员编号 = NEW.人员编号 AND rowid <> NEW.rowid"));
  // In an AFTER trigger the changed row is already in place. The inserted row is therefore left
  // out by rowid to rebuild the set before an insert, and the deleted row is put back with UNION
  // ALL to rebuild the set before a delete.
  const QString beforeDelete = QStringLiteral(
                                   "(SELECT %1 FROM t_favour WHERE 人员编号 = OLD.人员编号 "
                                   "UNION ALL SELECT OLD.人员编号, OLD.类型编号, "
                                   "OLD.办理时间)")
                                   .arg(columns);
  // Takes the certificates of either number except the updated row, then adds that row's old
  // values. A certificate moved from one number to another is thus covered for both persons.
  const QString beforeUpdate =
      QStringLiteral(
          "(SELECT %1 FROM t_favour WHERE 人员编号 IN (OLD.人员编号, NEW.人员编号) AND "
          "rowid <> NEW.rowid UNION ALL SELECT OLD.人员编号, OLD.类型编号, OLD.办理时间)")
          .arg(columns);
  // The persons whose 证件号码 is the certificate's 人员编号: new, old, or either.
  const QString ofNew = personsWhere(QStringLiteral("证件号码 = NEW.人员编号"));
  const QString ofOld = personsWhere(QStringLiteral("证件号码 = OLD.人员编号"));
  const QString ofBoth = personsWhere(QStringLiteral("证件号码 IN (OLD.人员编号, NEW.人员编号)"));
  auto trigger = [](const QString& name, const QString& event, const QString& body) {
    return QStringLiteral("CREATE TRIGGER %1 AFTER %2 BEGIN %3; END").arg(name, event, body);
  };
  // Each certificate trigger adds the change's own pairs, then the holders over t_favour as it is
  // now (+1) minus the holders over the set before (-1). A person's second certificate of type 7
  // adds one pair, but adds 1 − 1 = 0 to the 'T' holder row for 7. The UPDATE OF triggers fire
  // only when a counted column is named in the SET.
  return {
      QStringLiteral(
          "CREATE TABLE t_person_count (类 TEXT NOT NULL, 月份 TEXT NOT NULL, 值 TEXT "
          "NOT NULL, 人数 INTEGER NOT NULL, 次数 INTEGER NOT NULL, PRIMARY KEY (类, 月份, "
          "值)) WITHOUT ROWID"),
      sqliteInsertTrigger(),
      trigger(kPersonTriggers[1], QStringLiteral("DELETE ON t_person"),
              c.add(c.all(oldPerson, favours, -1))),
      trigger(
          kPersonTriggers[2],
          QStringLiteral("UPDATE OF %1 ON t_person").arg(kPersonColumns.join(QStringLiteral(", "))),
          c.add(unionAll({c.all(oldPerson, favours, -1), c.all(newPerson, favours, 1)}))),
      trigger(kFavourTriggers[0], QStringLiteral("INSERT ON t_favour"),
              c.add(unionAll({c.pairs(ofNew, newFavour, 1), c.holders(ofNew, favours, 1),
                              c.holders(ofNew, beforeInsert, -1)}))),
      trigger(kFavourTriggers[1], QStringLiteral("DELETE ON t_favour"),
              c.add(unionAll({c.pairs(ofOld, oldFavour, -1), c.holders(ofOld, favours, 1),
                              c.holders(ofOld, beforeDelete, -1)}))),
      trigger(
          kFavourTriggers[2], QStringLiteral("UPDATE OF %1 ON t_favour").arg(columns),
          c.add(unionAll({c.pairs(ofBoth, oldFavour, -1), c.pairs(ofBoth, newFavour, 1),
                          c.holders(ofBoth, favours, 1), c.holders(ofBoth, beforeUpdate, -1)}))),
  };
}

// PostgreSQL: statement triggers over the rows a statement changed. Two desks changing the
// certificates of one 证件号码, or a certificate and a person of it, would each count without
// the other's uncommitted row; they take turns on a lock of that number instead. The numbers
// share 64 locks, so a statement of many persons takes no more than that.
QString lockNumbers(const QString& numbers) {
  // Numbers map to 64 locks through hashtext of the lowercased number masked to 0..63, so numbers
  // that differ only in case share a lock, and Nulls take none. DISTINCT and ORDER BY take each
  // lock once, in ascending order, the order lockEveryNumber uses too. Transaction-level advisory
  // locks are held until commit or rollback.
  return QStringLiteral(
             "PERFORM pg_advisory_xact_lock(%1, k) FROM (SELECT DISTINCT "
             "hashtext(lower(n::text)) & 63 AS k FROM (%2) AS numbers(n) WHERE n IS NOT "
             "NULL ORDER BY 1) AS locks;")
      .arg(kLockSpace)
      .arg(numbers);
}

// An AFTER statement trigger's return value is ignored, so NULL is returned.
QString function(const QString& name, const QString& body) {
  return QStringLiteral(
             "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ "
             "BEGIN %2 RETURN NULL; END $$")
      .arg(name, body);
}

QStringList postgresStatements() {
  const Counting c(true);
  const QString favours = QStringLiteral("t_favour");
  const QString columns = kFavourColumns.join(QStringLiteral(", "));
  // The persons holding any of the statement's numbers.
  auto of = [](const QString& numbers) {
    return personsWhere(QStringLiteral("证件号码 IN (%1)").arg(numbers));
  };
  // The certificates now in t_favour for these numbers, minus those equal to a row of `rows` on
  // all three columns, with Nulls counted as equal. With `rows` as added, this is the set before
  // the insert.
  auto without = [&](const QString& rows, const QString& numbers) {
    return QStringLiteral(
               "(SELECT %1 FROM t_favour f0 WHERE 人员编号 IN (%2) AND NOT EXISTS (SELECT 1 "
               "FROM %3 x WHERE x.人员编号 = f0.人员编号 AND x.类型编号 IS NOT DISTINCT FROM "
               "f0.类型编号 AND x.办理时间 IS NOT DISTINCT FROM f0.办理时间))")
        .arg(columns, numbers, rows);
  };
  // added, removed, o and n are the transition tables named in the REFERENCING clause of each
  // trigger below.
  const QString addedNumbers = QStringLiteral("SELECT 人员编号 FROM added");
  const QString removedNumbers = QStringLiteral("SELECT 人员编号 FROM removed");
  // Covers both the numbers a certificate moved from and the numbers it moved to.
  const QString changedNumbers =
      QStringLiteral("SELECT 人员编号 FROM o UNION SELECT 人员编号 FROM n");
  // FOR EACH STATEMENT runs once per statement however many rows it changed, so a bulk insert is
  // counted in one query.
  auto trigger = [](const QString& name, const QString& table, const QString& event,
                    const QString& transition, const QString& function) {
    return QStringLiteral(
               "CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT "
               "EXECUTE FUNCTION %5()")
        .arg(name, event, table, transition, function);
  };
  // current_setting(..., true) gives Null when the setting was never set, so the person insert
  // trigger counts as usual. It skips counting only while pause() has set the setting on for the
  // current transaction. The removed-certificate function rebuilds the set before the delete as
  // t_favour now plus removed. The changed-certificate function rebuilds it as the rows now that
  // are not in n, plus o.
  return {
      QStringLiteral("CREATE TABLE t_person_count (类 text NOT NULL, 月份 text NOT NULL, 值 text "
                     "NOT NULL, 人数 bigint NOT NULL, 次数 bigint NOT NULL)"),
      QStringLiteral("CREATE INDEX t_person_count_类_月份 ON t_person_count(类, 月份)"),
      function(QStringLiteral("t_person_count_added"),
               QStringLiteral("IF current_setting('%1', true) = 'on' THEN RETURN NULL; END IF; %2 "
                              "%3;")
                   .arg(kBulkSetting, lockNumbers(QStringLiteral("SELECT 证件号码 FROM added")),
                        c.add(c.all(QStringLiteral("added"), favours, 1)))),
      function(QStringLiteral("t_person_count_removed"),
               lockNumbers(QStringLiteral("SELECT 证件号码 FROM removed")) +
                   c.add(c.all(QStringLiteral("removed"), favours, -1)) + u';'),
      function(QStringLiteral("t_person_count_changed"),
               lockNumbers(QStringLiteral("SELECT 证件号码 FROM o UNION SELECT 证件号码 FROM n")) +
                   c.add(unionAll({c.all(QStringLiteral("o"), favours, -1),
                                   c.all(QStringLiteral("n"), favours, 1)})) +
                   u';'),
      function(
          QStringLiteral("t_favour_count_added"),
          lockNumbers(addedNumbers) +
              c.add(unionAll({c.pairs(of(addedNumbers), QStringLiteral("added"), 1),
                              c.holders(of(addedNumbers), favours, 1),
                              c.holders(of(addedNumbers),
                                        without(QStringLiteral("added"), addedNumbers), -1)})) +
              u';'),
      function(QStringLiteral("t_favour_count_removed"),
               lockNumbers(removedNumbers) +
                   c.add(unionAll(
                       {c.pairs(of(removedNumbers), QStringLiteral("removed"), -1),
                        c.holders(of(removedNumbers), favours, 1),
                        c.holders(of(removedNumbers),
                                  QStringLiteral("(SELECT %1 FROM t_favour WHERE 人员编号 IN (%2) "
                                                 "UNION ALL SELECT %1 FROM removed)")
                                      .arg(columns, removedNumbers),
                                  -1)})) +
                   u';'),
      function(QStringLiteral("t_favour_count_changed"),
               lockNumbers(changedNumbers) +
                   c.add(unionAll(
                       {c.pairs(of(changedNumbers), QStringLiteral("o"), -1),
                        c.pairs(of(changedNumbers), QStringLiteral("n"), 1),
                        c.holders(of(changedNumbers), favours, 1),
                        c.holders(of(changedNumbers),
                                  QStringLiteral("(SELECT * FROM %1 AS kept UNION ALL SELECT %2 "
                                                 "FROM o)")
                                      .arg(without(QStringLiteral("n"), changedNumbers), columns),
                                  -1)})) +
                   u';'),
      trigger(kPersonTriggers[0], QStringLiteral("t_person"), QStringLiteral("INSERT"),
              QStringLiteral("NEW TABLE AS added"), QStringLiteral("t_person_count_added")),
      trigger(kPersonTriggers[1], QStringLiteral("t_person"), QStringLiteral("DELETE"),
              QStringLiteral("OLD TABLE AS removed"), QStringLiteral("t_person_count_removed")),
      trigger(kPersonTriggers[2], QStringLiteral("t_person"), QStringLiteral("UPDATE"),
              QStringLiteral("OLD TABLE AS o NEW TABLE AS n"),
              QStringLiteral("t_person_count_changed")),
      trigger(kFavourTriggers[0], QStringLiteral("t_favour"), QStringLiteral("INSERT"),
              QStringLiteral("NEW TABLE AS added"), QStringLiteral("t_favour_count_added")),
      trigger(kFavourTriggers[1], QStringLiteral("t_favour"), QStringLiteral("DELETE"),
              QStringLiteral("OLD TABLE AS removed"), QStringLiteral("t_favour_count_removed")),
      trigger(kFavourTriggers[2], QStringLiteral("t_favour"), QStringLiteral("UPDATE"),
              QStringLiteral("OLD TABLE AS o NEW TABLE AS n"),
              QStringLiteral("t_favour_count_changed")),
  };
}

// One row per key again, of committed rows only (see KeyBlocks).
const QString kCompact = QStringLiteral(
    "WITH gone AS (DELETE FROM t_person_count RETURNING 类, 月份, 值, 人数, 次数) "
    "INSERT INTO t_person_count(类, 月份, 值, 人数, 次数) SELECT 类, 月份, 值, sum(人数), "
    "sum(次数) FROM gone GROUP BY 1, 2, 3 HAVING sum(人数) <> 0 OR sum(次数) <> 0");

// Rows beyond one per key before opening folds them.
constexpr int kLoose = 5000;

// count(*) minus the distinct keys is the number of surplus rows: 12 rows over 9 keys gives 3.
// Below kLoose nothing is done. The fold runs in its own transaction, and its DELETE and INSERT
// form one statement.
void compact(const QSqlDatabase& db) {
  const QVariant loose = Sql::scalar(
      db, QStringLiteral("SELECT count(*) - (SELECT count(*) FROM (SELECT DISTINCT 类, 月份, 值 "
                         "FROM t_person_count) AS keys) FROM t_person_count"));
  if (loose.toLongLong() < kLoose) return;
  Transaction transaction(db);
  Sql::exec(db, kCompact);
  transaction.commit();
}

// Counts the whole register. On SQLite the persons' counted columns and their pairs with
// certificates are taken out once, instead of the register being read again for each kind
// (about a quarter faster; bench/README.md has the figures).
void fill(const QSqlDatabase& db) {
  // On PostgreSQL one statement counts the whole register.
  if (Database::isPostgres(db)) {
    const Counting counting(true);
    Sql::exec(
        db, counting.add(counting.all(QStringLiteral("t_person"), QStringLiteral("t_favour"), 1)));
    return;
  }
  // The temp tables copy only the counted columns. The pairs table holds one row per pair of
  // person and certificate, with both sides' columns, so it serves as both p and f. Its join
  // follows join()'s NOCASE rule.
  const QString persons = QStringLiteral("temp.velmora_counted_persons");
  const QString pairs = QStringLiteral("temp.velmora_counted_pairs");
  QStringList personColumns;
  for (const QString& column : kPersonColumns) personColumns << QStringLiteral("p.") + column;
  QStringList pairColumns = personColumns;
  for (const QString& column : kFavourColumns) pairColumns << QStringLiteral("f.") + column;
  Sql::exec(db, QStringLiteral("CREATE TEMP TABLE %1 AS SELECT %2 FROM t_person p")
                    .arg(persons, personColumns.join(QStringLiteral(", "))));
  Sql::exec(db, QStringLiteral("CREATE TEMP TABLE %1 AS SELECT %2 FROM t_favour f JOIN t_person "
                               "p ON f.人员编号 = p.证件号码 COLLATE NOCASE")
                    .arg(pairs, pairColumns.join(QStringLiteral(", "))));
  const Counting counting(false);
  // Joined on its own rowid, each pair row meets only itself, giving the same pairs as the
  // original join. holders() still counts distinct p.编号 across them.
  const Counting paired(false, QStringLiteral("f.rowid = p.rowid"));
  Sql::exec(db, counting.add(unionAll({counting.persons(persons, 1), paired.pairs(pairs, pairs, 1),
                                       paired.holders(pairs, pairs, 1)})));
  // Dropped so that a later make() on this connection can create the same temp tables again.
  Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(persons));
  Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(pairs));
}

}  // namespace

// Eight names: the table, the birth index and six triggers, all of which must exist. On
// PostgreSQL, to_regclass gives Null for a missing relation, and triggers are looked for on
// t_person and t_favour only. The parameters are bound in the order of names.
bool kept(const QSqlDatabase& db) {
  QVariantList names{kTable, kBirthIndex};
  for (const QString& trigger : kPersonTriggers + kFavourTriggers) names << trigger;
  if (Database::isPostgres(db))
    return Sql::scalar(
               db,
               QStringLiteral("SELECT (to_regclass(?) IS NOT NULL)::int + (to_regclass(?) IS NOT "
                              "NULL)::int + (SELECT count(*) FROM pg_trigger WHERE tgrelid IN "
                              "(to_regclass('t_person'), to_regclass('t_favour')) AND tgname IN "
                              "(?, ?, ?, ?, ?, ?))"),
               names)
               .toInt() == 8;
  return Sql::scalar(db,
                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (?, ?, ?, ?, "
                                    "?, ?, ?, ?) AND type IN ('table', 'index', 'trigger')"),
                     names)
             .toInt() == 8;
}

// IF EXISTS on every object, so any partial set can be dropped. PostgreSQL names a trigger
// together with its table; SQLite does not.
void drop(const QSqlDatabase& db) {
  const bool postgres = Database::isPostgres(db);
  for (const QString& trigger : kPersonTriggers)
    Sql::exec(db, postgres ? QStringLiteral("DROP TRIGGER IF EXISTS %1 ON t_person").arg(trigger)
                           : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger));
  for (const QString& trigger : kFavourTriggers)
    Sql::exec(db, postgres ? QStringLiteral("DROP TRIGGER IF EXISTS %1 ON t_favour").arg(trigger)
                           : QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger));
  Sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
  Sql::exec(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(kBirthIndex));
}

namespace {

// Makes the counts anew inside the caller's transaction, writers held off until its end.
void make(const QSqlDatabase& db) {
  // SHARE ROW EXCLUSIVE conflicts with the ROW EXCLUSIVE lock that every insert, update and delete
  // takes, while reads go on. The lock is held until the transaction ends.
  const bool postgres = Database::isPostgres(db);
  // No writer may slip between the counting and the triggers.
  if (postgres)
    Sql::exec(db, QStringLiteral("LOCK TABLE t_person, t_favour IN SHARE ROW EXCLUSIVE MODE"));
  // Whatever part is missing, the counts are made anew: without their triggers they may have
  // missed changes.
  drop(db);
  for (const QString& statement : postgres ? postgresStatements() : sqliteStatements())
    Sql::exec(db, statement);
  // Only the persons whose age is not typed: the statistics look up by birth day no one else,
  // and an import of persons with typed ages does not pay for the index.
  Sql::exec(db, QStringLiteral("CREATE INDEX %1 ON t_person(出生年月) WHERE %2")
                    .arg(kBirthIndex, ageNotTyped(postgres)));
  // Filled after the triggers exist and under the lock, so the counts and the triggers start from
  // the same state.
  fill(db);
}

}  // namespace

// The first check runs without a transaction, for the common case where the counts exist. The
// second runs after the table lock, so two desks that both found the counts missing make them only
// once. A lost connection is rethrown; any other database failure logs a warning and returns
// false.
bool ensure(const QSqlDatabase& db) {
  try {
    if (kept(db)) {
      // Only PostgreSQL gathers surplus rows; SQLite merges each row on insert.
      if (Database::isPostgres(db)) compact(db);
      return true;
    }
    Transaction transaction(db);
    if (Database::isPostgres(db))
      Sql::exec(db, QStringLiteral("LOCK TABLE t_person, t_favour IN SHARE ROW EXCLUSIVE MODE"));
    if (kept(db)) return true;
    make(db);
    transaction.commit();
    return true;
  } catch (const DatabaseError& error) {
    if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
    qWarning("register counts not made: %s", qPrintable(error.text()));
    return false;
  }
}

// Only the person insert trigger stands aside; the delete and update triggers keep counting. On
// PostgreSQL the trigger still fires but returns at once, because set_config's third argument true
// makes the setting last only until the transaction ends. On SQLite the trigger is dropped inside
// the transaction.
void pause(const QSqlDatabase& db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  if (Database::isPostgres(db))
    Sql::exec(db, QStringLiteral("SELECT set_config(?, 'on', true)"), {kBulkSetting});
  else
    Sql::exec(db, QStringLiteral("DROP TRIGGER %1").arg(kPersonTriggers[0]));
}

void resume(const QSqlDatabase& db) {
  if (Database::isPostgres(db))
    Sql::exec(db, QStringLiteral("SELECT set_config(?, 'off', true)"), {kBulkSetting});
  else
    Sql::exec(db, sqliteInsertTrigger());
}

// Same rule as typedAge: one to three digits after trimming. GLOB '*[^0-9]*' matches any text
// holding a non-digit, so NOT GLOB rejects it. A table of "p" gives p.人员年龄.
QString ageTyped(bool postgres, const QString& table) {
  const QString column =
      table.isEmpty() ? QStringLiteral("人员年龄") : table + QStringLiteral(".人员年龄");
  return postgres ? QStringLiteral("trim(%1::text) ~ '^[0-9]{1,3}$'").arg(column)
                  : QStringLiteral(
                        "length(trim(%1)) BETWEEN 1 AND 3 AND trim(%1) NOT GLOB "
                        "'*[^0-9]*'")
                        .arg(column);
}

// With a Null age, ageTyped is Null; coalesce makes it false, so NOT gives true. A person with no
// age therefore counts as untyped and falls within the partial birth index.
QString ageNotTyped(bool postgres, const QString& table) {
  return QStringLiteral("NOT coalesce(%1, %2)")
      .arg(ageTyped(postgres, table), postgres ? QStringLiteral("false") : QStringLiteral("0"));
}

// Takes all 64 locks in ascending order. It waits for every transaction holding one, and any later
// trigger that locks a number waits until this transaction ends. Does nothing on SQLite.
void lockEveryNumber(const QSqlDatabase& db) {
  if (Database::isPostgres(db))
    Sql::exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1, k) FROM generate_series(0, 63) "
                                 "AS k ORDER BY k")
                      .arg(kLockSpace));
}

// Each of the runs is a (first, last) range of keys. They are sent as parameters: two bigint
// arrays unnested side by side on PostgreSQL, one JSON array of pairs on SQLite. The statement
// text is therefore the same whatever the number of runs. The runs (5,7) and (9,9) are sent as
// "{5,9}" and "{7,9}", or as "[[5,7],[9,9]]".
void addCertificatesOf(const QSqlDatabase& db, const KeyRuns& runs) {
  if (runs.isEmpty()) return;
  const bool postgres = Database::isPostgres(db);
  QStringList columns;
  for (const QString& column : kPersonColumns) columns << QStringLiteral("p.") + column;
  // The persons of the runs whose numbers some certificate records: few, whatever the runs.
  QString batch;
  QVariantList values;
  if (postgres) {
    QStringList firsts, lasts;
    for (const auto& [first, last] : runs) {
      firsts << QString::number(first);
      lasts << QString::number(last);
    }
    batch = QStringLiteral(
                "SELECT %1 FROM unnest(CAST(? AS bigint[]), CAST(? AS bigint[])) AS r(a, b) JOIN "
                "t_person p ON p.编号 BETWEEN r.a AND r.b WHERE p.证件号码 IN (SELECT 人员编号 "
                "FROM t_favour)")
                .arg(columns.join(QStringLiteral(", ")));
    values << QStringLiteral("{%1}").arg(firsts.join(u','))
           << QStringLiteral("{%1}").arg(lasts.join(u','));
  } else {
    QStringList pairs;
    for (const auto& [first, last] : runs) pairs << QStringLiteral("[%1,%2]").arg(first).arg(last);
    batch = QStringLiteral(
                "SELECT %1 FROM json_each(?) AS r JOIN t_person p ON p.编号 BETWEEN "
                "json_extract(r.value, '$[0]') AND json_extract(r.value, '$[1]') WHERE p.证件号码 "
                "IN (SELECT 人员编号 FROM t_favour)")
                .arg(columns.join(QStringLiteral(", ")));
    values << QStringLiteral("[%1]").arg(pairs.join(u','));
  }
  const Counting c(postgres);
  const QString batchName = QStringLiteral("batch");
  const QString favours = QStringLiteral("t_favour");
  // Only pairs and holders are added, because finish() already wrote the persons' own counts.
  // MATERIALIZED has the batch computed once, although both parts read it.
  Sql::exec(db,
            QStringLiteral("WITH batch AS MATERIALIZED (%1) ").arg(batch) +
                c.add(unionAll({c.pairs(batchName, favours, 1), c.holders(batchName, favours, 1)})),
            values);
}

// Five placeholders in the order finish() binds them: kind, month, value, persons, 次数.
QString addStatement(const QSqlDatabase& db) {
  QString sql =
      QStringLiteral("INSERT INTO t_person_count(类, 月份, 值, 人数, 次数) VALUES (?, ?, ?, ?, ?)");
  if (!Database::isPostgres(db)) sql += Counting::kMerge;
  return sql;
}

// Kept rows are summed per key, since PostgreSQL may hold several. The full join reports a key
// found on one side only, with 0 on the other. Returns the first difference by key, or nullopt
// when the counts are not kept or every key agrees.
std::optional<Difference> firstDifference(const QSqlDatabase& db) {
  if (!kept(db)) return std::nullopt;
  const Counting counting(Database::isPostgres(db));
  // One statement: one snapshot of the counts and the register alike.
  QSqlQuery rows = Sql::exec(
      db,
      QStringLiteral(
          "WITH kept AS (SELECT 类, 月份, 值, sum(人数) AS 人数, sum(次数) AS 次数 FROM "
          "t_person_count GROUP BY 1, 2, 3), counted AS (SELECT 类, 月份, 值, sum(人数) AS "
          "人数, sum(次数) AS 次数 FROM (%1) AS parts GROUP BY 1, 2, 3) SELECT coalesce(k.类, "
          "c.类), coalesce(k.月份, c.月份), coalesce(k.值, c.值), coalesce(k.人数, 0), "
          "coalesce(k.次数, 0), coalesce(c.人数, 0), coalesce(c.次数, 0) FROM kept k FULL "
          "JOIN counted c ON k.类 = c.类 AND k.月份 = c.月份 AND k.值 = c.值 WHERE "
          "coalesce(k.人数, 0) <> coalesce(c.人数, 0) OR coalesce(k.次数, 0) <> coalesce(c.次数, "
          "0) ORDER BY 1, 2, 3 LIMIT 1")
          .arg(counting.all(QStringLiteral("t_person"), QStringLiteral("t_favour"), 1)));
  if (!rows.next()) return std::nullopt;
  return Difference{rows.value(0).toString(),   rows.value(1).toString(),
                    rows.value(2).toString(),   rows.value(3).toLongLong(),
                    rows.value(4).toLongLong(), rows.value(5).toLongLong(),
                    rows.value(6).toLongLong()};
}

// Makes the counts anew even where kept() finds them; unlike ensure(), any failure propagates.
void rebuild(const QSqlDatabase& db) {
  Transaction transaction(db);
  make(db);
  transaction.commit();
}

}  // namespace RegisterCounts
