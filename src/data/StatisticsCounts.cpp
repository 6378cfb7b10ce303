/*
 * Keeps a table of person and certificate counts per registration month, grouping and value, kept
 * current by triggers on t_person and t_favour. Every generated statement is an upsert that adds
 * signed deltas, so a removed row is counted again with sign −1 and an update is its new row minus
 * its old one. Engine writes each key as SQL for SQLite or PostgreSQL; personStatements and
 * certificateStatements build the delta statements, wrapped as row triggers on SQLite and as
 * statement triggers over transition tables on PostgreSQL. ensure rebuilds table, counts and
 * triggers in one transaction when any part is missing, and a bulk insert may suspend the person
 * insert trigger and count its rows afterwards through addPersons.
 */
#include "data/StatisticsCounts.h"

#include <QSqlQuery>
#include <QStringList>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace StatisticsCounts {
namespace {

// The columns a person's counts depend on, and a certificate's.
const QStringList kPersonColumns = {
    QStringLiteral("编号"),     QStringLiteral("登记时间"), QStringLiteral("所在区"),
    QStringLiteral("人员性别"), QStringLiteral("人员职称"), QStringLiteral("人员年龄"),
    QStringLiteral("出生年月"), QStringLiteral("证件号码"), QStringLiteral("是否办理")};
// Both lists must hold every column the generated statements read from a changed row, since a
// SQLite trigger's row table, built by sqliteRows, exposes only these.
const QStringList kCertificateColumns = {QStringLiteral("人员编号"), QStringLiteral("类型编号"),
                                         QStringLiteral("办理时间")};

// The SQL of one engine for the keys the table keeps.
struct Engine {
  // Chooses which dialect each key expression below is written in.
  bool postgres = false;

  QString month(const QString& r) const {
    if (postgres) return QStringLiteral("coalesce(to_char(%1.登记时间, 'YYYY-MM'), '')").arg(r);
    // SQLite keeps whatever was stored: a text of exact YYYY-MM-DD form keeps its first seven
    // characters, other text is marked with '~' and a non-text value with '#', so no odd value
    // falls into a real month.
    return QStringLiteral(
               "CASE WHEN %1.登记时间 IS NULL THEN '' WHEN typeof(%1.登记时间) = 'text' AND "
               "%1.登记时间 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN "
               "substr(%1.登记时间, 1, 7) WHEN typeof(%1.登记时间) = 'text' THEN '~' || "
               "%1.登记时间 ELSE '#' || %1.登记时间 END")
        .arg(r);
  }
  QString text(const QString& r, const QString& column) const {
    // Trimmed text, or '' for Null, so blank and missing values group together.
    return postgres ? QStringLiteral("coalesce(trim(%1.%2::text), '')").arg(r, column)
                    : QStringLiteral("coalesce(trim(%1.%2), '')").arg(r, column);
  }
  QString issued(const QString& r) const {
    // PostgreSQL's boolean becomes '1' or '0', the text a stored 1 or 0 casts to on SQLite.
    return postgres ? QStringLiteral("CASE WHEN %1.是否办理 THEN '1' ELSE '0' END").arg(r)
                    : QStringLiteral("CAST(%1.是否办理 AS TEXT)").arg(r);
  }
  // Whether 人员年龄 is a typed whole number (never Null).
  QString typedAge(const QString& r) const {
    if (postgres)
      return QStringLiteral("coalesce(trim(%1.人员年龄::text) ~ '^[0-9]{1,3}$', false)").arg(r);
    // Up to three digits after trimming and nothing else: ' 45 ' passes, '4.5' and '1000' do not;
    // coalesce turns a Null age into false.
    return QStringLiteral(
               "coalesce(length(trim(%1.人员年龄)) BETWEEN 1 AND 3 AND trim(%1.人员年龄) NOT GLOB "
               "'*[^0-9]*', 0)")
        .arg(r);
  }
  QString age(const QString& r) const {
    // On PostgreSQL any non-Null birth date keys by its month as 'b:'.
    if (postgres)
      return QStringLiteral(
                 "CASE WHEN trim(%1.人员年龄::text) ~ '^[0-9]{1,3}$' THEN 'n:' || "
                 "trim(%1.人员年龄::text)::int WHEN %1.出生年月 IS NULL THEN '' ELSE 'b:' || "
                 "to_char(%1.出生年月, 'YYYY-MM') END")
          .arg(r);
    // A typed age gives 'n:' and its number, so ' 045' and '45' both key as 'n:45'; otherwise a
    // text whose first ten characters already are its YYYY-MM-DD form keys by month as 'b:', any
    // other readable date by its full day as 'd:', and an unreadable or missing one as ''.
    return QStringLiteral(
               "CASE WHEN length(trim(%1.人员年龄)) BETWEEN 1 AND 3 AND trim(%1.人员年龄) NOT "
               "GLOB '*[^0-9]*' THEN 'n:' || CAST(trim(%1.人员年龄) AS INTEGER) WHEN "
               "strftime('%Y-%m-%d', %1.出生年月) IS NULL THEN '' WHEN typeof(%1.出生年月) = "
               "'text' AND substr(%1.出生年月, 1, 10) = strftime('%Y-%m-%d', %1.出生年月) THEN "
               "'b:' || substr(%1.出生年月, 1, 7) ELSE 'd:' || strftime('%Y-%m-%d', "
               "%1.出生年月) END")
        .arg(r);
  }
  QString type(const QString& f) const {
    // The certificate's type as text, '' when it has none.
    return postgres ? QStringLiteral("coalesce(%1.类型编号::text, '')").arg(f)
                    : QStringLiteral("coalesce(CAST(%1.类型编号 AS TEXT), '')").arg(f);
  }
  QString issueMonth(const QString& f) const {
    // SQLite takes the first seven characters, the month of a YYYY-MM-DD text; PostgreSQL formats
    // the date.
    return postgres ? QStringLiteral("coalesce(to_char(%1.办理时间, 'YYYY-MM'), '')").arg(f)
                    : QStringLiteral("coalesce(substr(%1.办理时间, 1, 7), '')").arg(f);
  }
  // A value grouped as the table's 值 compares.
  QString fold(const QString& value) const {
    // Values equal under the table's collation must be summed into one row before the upsert, as
    // PostgreSQL rejects an ON CONFLICT DO UPDATE that reaches the same row twice in one
    // statement.
    return postgres ? QStringLiteral("(%1)::citext").arg(value)
                    : QStringLiteral("(%1) COLLATE NOCASE").arg(value);
  }

  // The value of a person row for each of the person groupings.
  QString personValue(const QString& g, const QString& r) const {
    // Chosen per row of a grouping table such as kPersonGroupings; a name outside the five yields
    // ''.
    return QStringLiteral(
               "CASE %1.g WHEN 'district' THEN %2 WHEN 'sex' THEN %3 WHEN 'title' THEN %4 WHEN "
               "'age' THEN %5 WHEN 'issued' THEN %6 ELSE '' END")
        .arg(g, text(r, QStringLiteral("所在区")), text(r, QStringLiteral("人员性别")),
             text(r, QStringLiteral("人员职称")), age(r), issued(r));
  }
  QString certificateValue(const QString& g, const QString& f) const {
    // For 'holders' this yields '', so certificateStatements counts a person's certificates of
    // every kind under one value.
    return QStringLiteral("CASE %1.g WHEN 'type' THEN %2 WHEN 'issuemonth' THEN %3 ELSE '' END")
        .arg(g, type(f), issueMonth(f));
  }
};

// Joined with each changed certificate so its person's 证件数 moves under every person grouping.
const QString kPersonGroupings = QStringLiteral(
    "(SELECT 'district' AS g UNION ALL SELECT 'sex' UNION ALL SELECT 'title' UNION ALL SELECT "
    "'age' UNION ALL SELECT 'issued')");

const QString kInsert = QStringLiteral("INSERT INTO t_statistics(分组, 月份, 值, 人数, 证件数) ");
// A delta lands on the row of the same month, grouping and value, or is inserted as a new row's
// counts; nothing deletes a row that falls to zero.
const QString kAdd = QStringLiteral(
    " ON CONFLICT(月份, 分组, 值) DO UPDATE SET 人数 = t_statistics.人数 + excluded.人数, 证件数 "
    "= t_statistics.证件数 + excluded.证件数");

// The counts of the persons `r` (t_person's columns and a sign, +1 to add, -1 to take away):
// the person groupings and the holders, then the certificate groupings.
// Which of a person's counts: all, only those by 是否办理, or all others.
enum class Part { All, Flag, NotFlag };

// Both statements hold persons exactly once, so a caller's bound values serve either; a person
// grouping's 证件数 is the sum of its persons' certificate counts c.
QStringList personStatements(const Engine& e, const QString& persons, Part part = Part::All) {
  // Each person's keys worked out once, then summed per grouping: one short sort each instead
  // of one over every person times every grouping.
  QStringList sums;
  for (const auto& [grouping, column] :
       {std::pair{"district", "d"}, {"sex", "s"}, {"title", "t"}, {"age", "a"}, {"issued", "i"}}) {
    // Flag keeps only 'issued', NotFlag all but it, All everything: for Flag and 'district', or
    // NotFlag and 'issued', the two sides differ and the grouping is skipped.
    if ((part == Part::Flag) != (QLatin1String(grouping) == QLatin1String("issued")) &&
        part != Part::All)
      continue;
    // Person count is the sum of signs and certificate count each sign times the person's
    // certificates; an old and a new row with the same key cancel and are not written.
    sums << QStringLiteral(
                "SELECT '%1', m, %2, sum(sign), sum(sign * c) FROM x GROUP BY 2, 3 HAVING "
                "sum(sign) <> 0 OR sum(sign * c) <> 0")
                .arg(QLatin1String(grouping), e.fold(QLatin1String(column)));
  }
  // Persons with at least one certificate, under the value '', with no certificate count; the flag
  // alone never changes who holds one.
  if (part != Part::Flag)
    sums << QStringLiteral(
        "SELECT 'holders', m, '', sum(CASE WHEN c > 0 THEN sign ELSE 0 END), 0 FROM x GROUP BY 2 "
        "HAVING sum(CASE WHEN c > 0 THEN sign ELSE 0 END) <> 0");
  // c counts the person's certificates through t_favour.人员编号 = 证件号码; a person whose 证件号码 is Null
  // gets 0.
  const QString first =
      kInsert +
      QStringLiteral(
          "WITH x AS MATERIALIZED (SELECT %1 AS m, %2 AS d, %3 AS s, %4 AS t, %5 AS a, %6 AS i, "
          "r.sign AS sign, (SELECT count(*) FROM t_favour f WHERE f.人员编号 = r.证件号码) AS c "
          "FROM %7 r) %8")
          .arg(e.month(QStringLiteral("r")), e.text(QStringLiteral("r"), QStringLiteral("所在区")),
               e.text(QStringLiteral("r"), QStringLiteral("人员性别")),
               e.text(QStringLiteral("r"), QStringLiteral("人员职称")), e.age(QStringLiteral("r")),
               e.issued(QStringLiteral("r")), persons, sums.join(QStringLiteral(" UNION ALL "))) +
      kAdd;
  // Persons, for a certificate grouping, are those holding one of its certificates: each
  // person once per value.
  const QString second =
      kInsert +
      QStringLiteral(
          "SELECT y.g, y.m, y.v, sum(y.h), sum(y.n) FROM (SELECT g.g AS g, %1 AS m, %2 AS v, "
          "r.编号 AS id, r.sign AS h, r.sign * count(*) AS n FROM %3 r CROSS JOIN t_favour f "
          "CROSS JOIN (SELECT 'type' AS g UNION ALL SELECT 'issuemonth') g WHERE f.人员编号 = "
          "r.证件号码 GROUP BY 1, 2, 3, 4, 5) y GROUP BY 1, 2, 3 HAVING sum(y.h) <> 0 OR "
          "sum(y.n) <> 0")
          .arg(e.month(QStringLiteral("r")),
               e.fold(e.certificateValue(QStringLiteral("g"), QStringLiteral("f"))), persons) +
      kAdd;
  // Flag leaves out the certificate groupings, which a change of 是否办理 alone never moves; changes
  // of 登记时间 or 证件号码 reach them through the NotFlag trigger.
  if (part == Part::Flag) return {first};
  return {first, second};
}

// The counts that change with the certificates `changes` (t_favour's columns and a sign, +1
// added, -1 removed), the table already holding them: for each person concerned and value,
// `a` of its certificates are there now and `d` fewer were there before.
QStringList certificateStatements(const Engine& e, const QString& changes) {
  const QString p = QStringLiteral("p");
  const QString groups = QStringLiteral(
      "(SELECT 'type' AS g UNION ALL SELECT 'issuemonth' UNION ALL SELECT 'holders')");
  // For each person, grouping and value, a counts the certificates now and d sums the changes'
  // signs, and the person count moves by [a > 0] minus [a − d > 0]: adding a second certificate of
  // one type gives a = 2, d = 1, so 1 − 1, no new holder but one more certificate; removing the
  // only one gives a = 0, d = −1, so 0 − 1, one holder fewer. 'holders' keeps its certificate
  // count at 0.
  const QString first =
      kInsert +
      QStringLiteral(
          "SELECT y.g, y.m, y.v, sum(CASE WHEN y.a > 0 THEN 1 ELSE 0 END - CASE WHEN y.a - y.d "
          "> 0 THEN 1 ELSE 0 END), sum(CASE WHEN y.g = 'holders' THEN 0 ELSE y.d END) FROM "
          "(SELECT z.g, z.m, z.v, z.id, sum(z.a) AS a, sum(z.d) AS d FROM ("
          "SELECT g.g AS g, %1 AS m, %2 AS v, p.编号 AS id, 1 AS a, 0 AS d FROM t_person p "
          "CROSS JOIN t_favour f CROSS JOIN %4 g WHERE p.证件号码 IN (SELECT c.人员编号 FROM %5 "
          "c) AND f.人员编号 = p.证件号码 UNION ALL "
          "SELECT g.g, %1, %3, p.编号, 0, c.sign FROM %5 c CROSS JOIN t_person p CROSS JOIN %4 "
          "g WHERE p.证件号码 = c.人员编号) z GROUP BY 1, 2, 3, 4) y GROUP BY 1, 2, 3 HAVING "
          "sum(CASE "
          "WHEN y.a > 0 THEN 1 ELSE 0 END - CASE WHEN y.a - y.d > 0 THEN 1 ELSE 0 END) <> 0 OR "
          "sum(CASE WHEN y.g = 'holders' THEN 0 ELSE y.d END) <> 0")
          .arg(e.month(p), e.fold(e.certificateValue(QStringLiteral("g"), QStringLiteral("f"))),
               e.fold(e.certificateValue(QStringLiteral("g"), QStringLiteral("c"))), groups,
               changes) +
      kAdd;
  // Person groupings' 证件数 move by the net sign of each person's changes, under that person's
  // current values; their person counts stay.
  const QString second =
      kInsert +
      QStringLiteral(
          "SELECT g.g, %1, %2, 0, sum(c.sign) FROM %3 c CROSS JOIN t_person p CROSS "
          "JOIN %4 g WHERE p.证件号码 = c.人员编号 GROUP BY 1, 2, 3 HAVING sum(c.sign) <> 0")
          .arg(e.month(p), e.fold(e.personValue(QStringLiteral("g"), p)), changes,
               kPersonGroupings) +
      kAdd;
  return {first, second};
}

// One row of a SQLite trigger as a table: NEW or OLD with its sign.
QString rowOf(const QString& which, const QStringList& columns, int sign) {
  QStringList parts;
  // Each column under its own name, so the row table reads like the table's own rows.
  for (const QString& column : columns) parts << QStringLiteral("%1.%2 AS %2").arg(which, column);
  return QStringLiteral("SELECT %1, %2 AS sign").arg(parts.join(QStringLiteral(", "))).arg(sign);
}

// OLD rows carry −1 and NEW rows +1; an update passes both, so its counts move by new minus old.
QString sqliteRows(const QStringList& columns, bool oldRow, bool newRow) {
  QStringList parts;
  if (oldRow) parts << rowOf(QStringLiteral("OLD"), columns, -1);
  if (newRow) parts << rowOf(QStringLiteral("NEW"), columns, 1);
  return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(" UNION ALL ")));
}

const char* const kPersonInsert = "t_statistics_person_insert";
// Every SQLite trigger made here, by name; drop removes each, and their number must equal
// expectedTriggers.
const char* const kSqliteTriggers[] = {kPersonInsert,
                                       "t_statistics_person_update",
                                       "t_statistics_person_flag",
                                       "t_statistics_person_delete",
                                       "t_statistics_favour_insert",
                                       "t_statistics_favour_update",
                                       "t_statistics_favour_delete"};

QString body(const QStringList& statements) {
  // Statements separated and ended by semicolons, as both a SQLite trigger body and a plpgsql
  // block need.
  return statements.join(QStringLiteral("; ")) + QStringLiteral(";");
}

// Built apart from the other triggers so resumeInsertTrigger can recreate it alone.
QString sqlitePersonInsertTrigger() {
  const Engine e{false};
  return QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON t_person BEGIN %2 END")
      .arg(QString::fromLatin1(kPersonInsert),
           body(personStatements(e, sqliteRows(kPersonColumns, false, true))));
}

QStringList sqliteTriggers() {
  const Engine e{false};
  // The 是否办理 count depends on the month, the flag and the certificates; the others on all
  // but the flag.
  const QStringList flagColumns = {QStringLiteral("登记时间"), QStringLiteral("证件号码"),
                                   QStringLiteral("是否办理")};
  // Every counted column but 编号 and 是否办理: those whose change the NotFlag statements follow.
  QStringList otherColumns = kPersonColumns.mid(1);
  otherColumns.removeAll(QStringLiteral("是否办理"));
  QStringList changedFlag, changedOther;
  // IS NOT compares Null as a value, so an update that leaves each listed column as it was, Null
  // included, runs no body.
  for (const QString& column : flagColumns)
    changedFlag << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
  for (const QString& column : otherColumns)
    changedOther << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
  QStringList changedCertificate;
  for (const QString& column : kCertificateColumns)
    changedCertificate << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
  // A change of 登记时间 or 证件号码 fires both update triggers, each moving only its own part, so no
  // count is taken twice.
  return {
      sqlitePersonInsertTrigger(),
      // 是否办理 alone, as an issue sets it, compiles and runs only its own small trigger.
      QStringLiteral("CREATE TRIGGER t_statistics_person_update AFTER UPDATE OF %1 ON t_person "
                     "WHEN %2 BEGIN %3 END")
          .arg(otherColumns.join(QStringLiteral(", ")), changedOther.join(QStringLiteral(" OR ")),
               body(personStatements(e, sqliteRows(kPersonColumns, true, true), Part::NotFlag))),
      QStringLiteral("CREATE TRIGGER t_statistics_person_flag AFTER UPDATE OF %1 ON t_person "
                     "WHEN %2 BEGIN %3 END")
          .arg(flagColumns.join(QStringLiteral(", ")), changedFlag.join(QStringLiteral(" OR ")),
               body(personStatements(e, sqliteRows(kPersonColumns, true, true), Part::Flag))),
      QStringLiteral("CREATE TRIGGER t_statistics_person_delete AFTER DELETE ON t_person BEGIN "
                     "%1 END")
          .arg(body(personStatements(e, sqliteRows(kPersonColumns, true, false)))),
      QStringLiteral("CREATE TRIGGER t_statistics_favour_insert AFTER INSERT ON t_favour BEGIN "
                     "%1 END")
          .arg(body(certificateStatements(e, sqliteRows(kCertificateColumns, false, true)))),
      QStringLiteral("CREATE TRIGGER t_statistics_favour_update AFTER UPDATE OF %1 ON t_favour "
                     "WHEN %2 BEGIN %3 END")
          .arg(kCertificateColumns.join(QStringLiteral(", ")),
               changedCertificate.join(QStringLiteral(" OR ")),
               body(certificateStatements(e, sqliteRows(kCertificateColumns, true, true)))),
      QStringLiteral("CREATE TRIGGER t_statistics_favour_delete AFTER DELETE ON t_favour BEGIN "
                     "%1 END")
          .arg(body(certificateStatements(e, sqliteRows(kCertificateColumns, true, false)))),
  };
}

// PostgreSQL: statement triggers with their transition tables, so a many-row statement (an
// import's COPY, a renamed title) costs one pass; an import may defer the insert's counts to
// its own bulk statement by a setting of its transaction.
const QString kDeferSetting = QStringLiteral("velmora.statistics_deferred");

QString postgresFunction(const QString& name, const QStringList& inserted,
                         const QStringList& deleted, const QStringList& updated, bool deferrable) {
  // Only the insert branch reads the setting; current_setting with missing_ok true gives Null when
  // unset, which is not 'on', so counting goes on.
  const QString deferral =
      deferrable
          ? QStringLiteral("IF current_setting('%1', true) = 'on' THEN RETURN NULL; END IF; ")
                .arg(kDeferSetting)
          : QString();
  // One function serves all three statement triggers of its table, branching on TG_OP; an AFTER
  // statement trigger's return value is ignored, hence NULL.
  return QStringLiteral(
             "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
             "IF TG_OP = 'INSERT' THEN %2%3 ELSIF TG_OP = 'DELETE' THEN %4 ELSE %5 END IF; "
             "RETURN NULL; END $body$")
      .arg(name, deferral, body(inserted), body(deleted), body(updated));
}

const QString kPostgresNew = QStringLiteral("(SELECT *, 1 AS sign FROM new_rows)");
const QString kPostgresOld = QStringLiteral("(SELECT *, -1 AS sign FROM old_rows)");
// An update's old rows get −1 and its new rows +1, as SQLite's OLD and NEW do.
const QString kPostgresBoth = QStringLiteral(
    "(SELECT *, -1 AS sign FROM old_rows UNION ALL SELECT *, 1 AS sign FROM new_rows)");

QStringList postgresTriggers() {
  const Engine e{true};
  // Only the person function is deferrable, so only person inserts can be counted later by their
  // importer.
  QStringList statements = {
      postgresFunction(QStringLiteral("t_statistics_person"), personStatements(e, kPostgresNew),
                       personStatements(e, kPostgresOld), personStatements(e, kPostgresBoth), true),
      postgresFunction(
          QStringLiteral("t_statistics_favour"), certificateStatements(e, kPostgresNew),
          certificateStatements(e, kPostgresOld), certificateStatements(e, kPostgresBoth), false)};
  // Three statement triggers per table, six in all, each declaring just the transition tables its
  // branch reads.
  for (const QString& table : {QStringLiteral("person"), QStringLiteral("favour")}) {
    const QString function = QStringLiteral("t_statistics_") + table;
    statements << QStringLiteral(
                      "CREATE TRIGGER %1_insert AFTER INSERT ON t_%2 REFERENCING NEW TABLE AS "
                      "new_rows FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                      .arg(function, table)
               << QStringLiteral(
                      "CREATE TRIGGER %1_update AFTER UPDATE ON t_%2 REFERENCING OLD TABLE AS "
                      "old_rows NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                      .arg(function, table)
               << QStringLiteral(
                      "CREATE TRIGGER %1_delete AFTER DELETE ON t_%2 REFERENCING OLD TABLE AS "
                      "old_rows FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                      .arg(function, table);
  }
  return statements;
}

// Keyed by month first: one person's rows lie together, so an issue or an edit rewrites a page
// or two; the whole table is small enough to read for any grouping. Rows whose counts would
// not change are not written at all.
const QString kSqliteTable = QStringLiteral(
    "CREATE TABLE t_statistics (分组 TEXT NOT NULL, 月份 TEXT NOT NULL, 值 TEXT COLLATE NOCASE "
    "NOT NULL, 人数 INTEGER NOT NULL, 证件数 INTEGER NOT NULL, PRIMARY KEY (月份, 分组, 值)) "
    "WITHOUT ROWID");
// 值 is citext so values differing only in case share a row; the other key columns compare by the C
// collation.
const QString kPostgresTable = QStringLiteral(
    "CREATE TABLE t_statistics (分组 text COLLATE \"C\" NOT NULL, 月份 text COLLATE \"C\" NOT "
    "NULL, 值 citext NOT NULL, 人数 bigint NOT NULL, 证件数 bigint NOT NULL, PRIMARY KEY (月份, "
    "分组, 值))");
// The persons near a birthday that decides their age band are read by it. On SQLite only
// those without a typed age are in it, which an import's rows (all typed, as a rule) barely
// touch.
QString birthIndex(const QSqlDatabase& db) {
  if (Database::isPostgres(db))
    return QStringLiteral("CREATE INDEX IF NOT EXISTS t_person_出生年月 ON t_person(出生年月)");
  // The age condition is built for t_person and stripped of that prefix, so the index's WHERE
  // names bare columns.
  return QStringLiteral(
             "CREATE INDEX IF NOT EXISTS t_person_出生年月 ON t_person(出生年月) WHERE %1")
      .arg(untypedAge(db, QStringLiteral("t_person")).remove(QStringLiteral("t_person.")));
}

bool hasTable(const QSqlDatabase& db) {
  // Each engine's catalog is asked for a table of this name; on PostgreSQL only the current schema
  // counts.
  return Database::isPostgres(db)
             ? Sql::scalar(db, QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                              "WHERE table_schema = current_schema() AND "
                                              "table_name = 't_statistics'"))
                       .toInt() > 0
             : Sql::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                              "'table' AND name = 't_statistics'"))
                       .toInt() > 0;
}

// Counts triggers named from t_statistics_ on; the underscores are escaped, since LIKE reads a
// bare _ as any one character.
int triggerCount(const QSqlDatabase& db) {
  if (Database::isPostgres(db))
    return Sql::scalar(db,
                       QStringLiteral("SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid "
                                      "= t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                                      "WHERE n.nspname = current_schema() AND t.tgname LIKE "
                                      "'t\\_statistics\\_%'"))
        .toInt();
  // SQLite's LIKE has no default escape character, hence the ESCAPE clause.
  return Sql::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                        "'trigger' AND name LIKE 't\\_statistics\\_%' ESCAPE '\\'"))
      .toInt();
}

// Seven on SQLite, six on PostgreSQL.
int expectedTriggers(const QSqlDatabase& db) {
  return Database::isPostgres(db) ? 6 : 7;
}

// Table and index first, then every existing person counted with their certificates, then the
// triggers, so no change is counted both by the fill and by a trigger.
void create(const QSqlDatabase& db) {
  const bool postgres = Database::isPostgres(db);
  Sql::exec(db, postgres ? kPostgresTable : kSqliteTable);
  Sql::exec(db, birthIndex(db));
  // An empty condition selects every person; with no values Sql::exec runs each statement
  // unprepared.
  addPersons(db, QString(), {});
  for (const QString& statement : postgres ? postgresTriggers() : sqliteTriggers())
    Sql::exec(db, statement);
}

}  // namespace

bool available(const QSqlDatabase& db) {
  // A trigger count other than the expected one makes the counts unavailable, and ensure then
  // rebuilds them.
  return hasTable(db) && triggerCount(db) == expectedTriggers(db);
}

void drop(const QSqlDatabase& db) {
  if (Database::isPostgres(db)) {
    // Triggers are dropped by table; their functions stay and are replaced by the next create.
    for (const QString& table : {QStringLiteral("person"), QStringLiteral("favour")})
      for (const QString& op :
           {QStringLiteral("insert"), QStringLiteral("update"), QStringLiteral("delete")})
        Sql::exec(
            db, QStringLiteral("DROP TRIGGER IF EXISTS t_statistics_%1_%2 ON t_%1").arg(table, op));
    Sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS t_statistics"));
    return;
  }
  for (const char* trigger : kSqliteTriggers)
    Sql::exec(db, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QString::fromLatin1(trigger)));
  Sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS t_statistics"));
}

bool ensure(const QSqlDatabase& db) {
  try {
    if (available(db)) return true;
    Transaction transaction(db);
    // Another desk opening the same database may have made them while this one waited.
    if (available(db)) return true;
    // Whatever part is missing, the counts are made anew: without their triggers they may
    // have missed changes.
    drop(db);
    create(db);
    transaction.commit();
    return true;
  } catch (const DatabaseError& error) {
    // A lost connection is rethrown; any other failure logs a warning and returns false without
    // reaching commit.
    if (error.kind() == DatabaseError::Kind::ConnectionLost) throw;
    qWarning("statistics counts not built: %s", qPrintable(error.text()));
    return false;
  }
}

// The month key the counts use, written over the row alias given.
QString monthKey(const QSqlDatabase& db, const QString& row) {
  return Engine{Database::isPostgres(db)}.month(row);
}

QString ageKey(const QSqlDatabase& db, const QString& row) {
  return Engine{Database::isPostgres(db)}.age(row);
}

// True for a row whose 人员年龄 is not a one- to three-digit number, so its age key comes from 出生年月.
QString untypedAge(const QSqlDatabase& db, const QString& row) {
  return QStringLiteral("NOT %1").arg(Engine{Database::isPostgres(db)}.typedAge(row));
}

void addPersons(const QSqlDatabase& db, const QString& condition, const QVariantList& values) {
  // The condition goes into both statements once each and the same values bind to each; it names
  // t_person's columns through the alias p.
  const QString persons =
      QStringLiteral("(SELECT p.*, 1 AS sign FROM t_person p%1)")
          .arg(condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
  for (const QString& statement : personStatements(Engine{Database::isPostgres(db)}, persons))
    Sql::exec(db, statement, values);
}

void suspendInsertTrigger(const QSqlDatabase& db) {
  // On PostgreSQL set_config's third argument true keeps the setting to the current transaction;
  // on SQLite the trigger is dropped inside it.
  if (Database::isPostgres(db))
    Sql::exec(db, QStringLiteral("SELECT set_config(?, 'on', true)"), {kDeferSetting});
  else
    Sql::exec(db, QStringLiteral("DROP TRIGGER %1").arg(QString::fromLatin1(kPersonInsert)));
}

void resumeInsertTrigger(const QSqlDatabase& db) {
  // Were a commit to come first on SQLite, the missing trigger would make available false and the
  // next ensure would rebuild every count.
  if (Database::isPostgres(db))
    Sql::exec(db, QStringLiteral("SELECT set_config(?, 'off', true)"), {kDeferSetting});
  else
    Sql::exec(db, sqlitePersonInsertTrigger());
}

}  // namespace StatisticsCounts
