/*
 * Checks PersonQueryBuilder, which turns a PersonCriteria into a Condition: a where text with ?
 * placeholders and the values to bind, in order. Most tests run the condition against a small
 * register and compare the names found in 编号 order. They run it again with the NameGrams and
 * ShortNameIndex indexes, which must find exactly the same people. Other tests inspect the where
 * text, the values, the like pattern and the query plan on SQLite or PostgreSQL. A last test
 * covers names of tens of thousands of characters.
 */
#include <QRegularExpression>
#include <QtTest>

#include "data/NameGrams.h"
#include "data/ShortNameIndex.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "query/PersonQueryBuilder.h"
#include "support/LongName.h"
#include "support/TestDatabase.h"

// Lets PersonCriteria serve as a QTest data column.
Q_DECLARE_METATYPE(PersonCriteria)

namespace {

// One row of the register: the fields fill writes, in t_person's column order.
struct Person {
  QString name;
  QString title;
  bool issued;
  QDate registered;
};

// A small register with the awkward names a search must cope with.
const QList<Person>& register_() {
  // Built once. The list order is the insertion order, so it is also the 编号 order namesFound
  // returns.
  static const QList<Person> persons = {
      {QStringLiteral("张三"), QStringLiteral("工程师"), false, QDate(2006, 1, 1)},
      {QStringLiteral("张"), QStringLiteral("技术员"), true, QDate(2006, 6, 15)},
      {QStringLiteral("李张四"), QStringLiteral("高级工程师"), false, QDate(2006, 12, 8)},
      {QStringLiteral("O'Brien"), QStringLiteral("Engineer"), true, QDate(2006, 3, 3)},
      {QStringLiteral("50%折"), QStringLiteral("会计"), false, QDate(2006, 5, 5)},
      {QStringLiteral("a_b"), QStringLiteral("会计"), false, QDate(2006, 5, 6)},
      {QStringLiteral("axb"), QStringLiteral("会计"), true, QDate(2006, 5, 7)},
      {QStringLiteral("a\\b"), QStringLiteral("工人"), false, QDate(2006, 5, 8)},
      {QStringLiteral(" "), QStringLiteral("工人"), false, QDate(2006, 7, 7)},
      {QStringLiteral("Mary"), QStringLiteral("engineer"), true, QDate(2006, 12, 9)},
  };
  return persons;
}

void fill(const QSqlDatabase& db) {
  // All rows go in within one transaction and are committed before any search runs.
  Transaction transaction(db);
  QSqlQuery insert = Sql::prepare(
      db, QStringLiteral(
              "insert into t_person(人员姓名, 人员职称, 是否办理, 登记时间) values(?, ?, ?, ?)"));
  for (const Person& p : register_()) Sql::run(insert, {p.name, p.title, p.issued, p.registered});
  transaction.commit();
}

QStringList namesFound(const QSqlDatabase& db, const PersonQueryBuilder::Condition& condition) {
  QString sql = QStringLiteral("select 人员姓名 from t_person");
  // An empty where means no criteria, so no where clause is added and everyone is selected.
  if (!condition.where.isEmpty()) sql += QStringLiteral(" where ") + condition.where;
  // The values bind positionally to the ? marks in the where text. Ordering by 编号 makes the result
  // list comparable.
  QSqlQuery query = Sql::exec(db, sql + QStringLiteral(" order by 编号"), condition.values);
  QStringList names;
  while (query.next()) names << query.value(0).toString();
  return names;
}

PersonCriteria named(const QString& name, bool substring = false) {
  // A default PersonCriteria sets no criteria, as noCriteriaSelectsEveryone shows. Each helper
  // fills in one field.
  PersonCriteria c;
  c.name = name;
  c.substring = substring;
  return c;
}

PersonCriteria titled(const QString& title, bool substring = false) {
  PersonCriteria c;
  c.title = title;
  c.substring = substring;
  return c;
}

PersonCriteria issue(const QString& state) {
  PersonCriteria c;
  c.issueState = state;
  return c;
}

PersonCriteria between(const QDate& from, const QDate& to) {
  PersonCriteria c;
  // A null QDate leaves its bound open, as the "from alone" and "to alone" rows rely on.
  c.registeredFrom = from;
  c.registeredTo = to;
  return c;
}

}  // namespace

class PersonQueryBuilderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void findsWhatTheCriteriaAskFor_data();
  void findsWhatTheCriteriaAskFor();
  void nameIndexesKeepUpWithEdits_data();
  void nameIndexesKeepUpWithEdits();
  void nameSearchWithDaysReadsANameIndex_data();
  void nameSearchWithDaysReadsANameIndex();
  void criteriaComeInTheirOrderAsOneCondition();
  void noCriteriaSelectsEveryone();
  void nameIndexServesPartsOfThreeOrMore_data();
  void nameIndexServesPartsOfThreeOrMore();
  void patternEscapesWildcards_data();
  void patternEscapesWildcards();
  void longNamesAreFoundByTheirEnd_data();
  void longNamesAreFoundByTheirEnd();
};

void PersonQueryBuilderTest::findsWhatTheCriteriaAskFor_data() {
  QTest::addColumn<PersonCriteria>("criteria");
  QTest::addColumn<QStringList>("expected");

  QTest::newRow("name exact") << named(QStringLiteral("张")) << QStringList{"张"};
  QTest::newRow("name substring") << named(QStringLiteral("张"), true)
                                  << QStringList{"张三", "张", "李张四"};
  // The quote reaches the database as a bound value, so it needs no doubling.
  QTest::newRow("name with a quote") << named(QStringLiteral("O'Brien")) << QStringList{"O'Brien"};
  QTest::newRow("name with a quote, substring")
      << named(QStringLiteral("'b"), true) << QStringList{"O'Brien"};
  QTest::newRow("name ignores letter case") << named(QStringLiteral("MARY")) << QStringList{"Mary"};
  QTest::newRow("name substring ignores letter case")
      << named(QStringLiteral("aR"), true) << QStringList{"Mary"};
  QTest::newRow("one letter, other case")
      << named(QStringLiteral("M"), true) << QStringList{"Mary"};
  // Y is the last letter of Mary and differs in case, so the search must ignore case up to the
  // name's end.
  QTest::newRow("one letter, last of the name")
      << named(QStringLiteral("Y"), true) << QStringList{"Mary"};
  QTest::newRow("two letters, other case")
      << named(QStringLiteral("bR"), true) << QStringList{"O'Brien"};
  QTest::newRow("two characters, end of the name")
      << named(QStringLiteral("张四"), true) << QStringList{"李张四"};
  QTest::newRow("two characters, the whole name")
      << named(QStringLiteral("张三"), true) << QStringList{"张三"};
  QTest::newRow("two characters found nowhere")
      << named(QStringLiteral("三张"), true) << QStringList{};
  // The searched text is longer than 张三, so a fuzzy search must not find 张三 in 张三丰.
  QTest::newRow("name shorter than the text")
      << named(QStringLiteral("张三丰"), true) << QStringList{};
  QTest::newRow("three characters, substring")
      << named(QStringLiteral("李张四"), true) << QStringList{"李张四"};
  QTest::newRow("longer substring ignores letter case")
      << named(QStringLiteral("BRIEN"), true) << QStringList{"O'Brien"};
  QTest::newRow("three characters with %, substring")
      << named(QStringLiteral("0%折"), true) << QStringList{"50%折"};
  QTest::newRow("three characters with \\, substring")
      << named(QStringLiteral("A\\B"), true) << QStringList{"a\\b"};
  QTest::newRow("three characters found nowhere")
      << named(QStringLiteral("张四x"), true) << QStringList{};
  QTest::newRow("% is a character") << named(QStringLiteral("%"), true) << QStringList{"50%折"};
  QTest::newRow("_ is a character") << named(QStringLiteral("_"), true) << QStringList{"a_b"};
  QTest::newRow("\\ is a character") << named(QStringLiteral("\\"), true) << QStringList{"a\\b"};
  // An exact search compares with =, so % is taken literally and no one has that name.
  QTest::newRow("% exact finds no one") << named(QStringLiteral("%")) << QStringList{};
  QTest::newRow("one blank is a criterion") << named(QStringLiteral(" ")) << QStringList{" "};
  // The trailing blank is kept, so 张 does not match.
  QTest::newRow("name not trimmed") << named(QStringLiteral("张 ")) << QStringList{};
  QTest::newRow("title exact") << titled(QStringLiteral("工程师")) << QStringList{"张三"};
  QTest::newRow("title substring")
      << titled(QStringLiteral("工程师"), true) << QStringList{"张三", "李张四"};
  QTest::newRow("title ignores letter case")
      << titled(QStringLiteral("ENGINEER")) << QStringList{"O'Brien", "Mary"};
  QTest::newRow("title not in the list") << titled(QStringLiteral("厨师")) << QStringList{};
  QTest::newRow("issued 是") << issue(QStringLiteral("是"))
                             << QStringList{"张", "O'Brien", "axb", "Mary"};
  QTest::newRow("issued 否") << issue(QStringLiteral("否"))
                             << QStringList{"张三", "李张四", "50%折", "a_b", "a\\b", " "};
  const QStringList everyone = {"张三", "张",  "李张四", "O'Brien", "50%折",
                                "a_b",  "axb", "a\\b",   " ",       "Mary"};
  // Only exactly 是 or 否 restrict the issue state. Any other text, even with a trailing blank,
  // restricts nothing.
  QTest::newRow("other issue text is no criterion") << issue(QStringLiteral("是的")) << everyone;
  QTest::newRow("issue text with a blank is no criterion")
      << issue(QStringLiteral("是 ")) << everyone;
  QTest::newRow("from alone, first day inclusive")
      << between(QDate(2006, 12, 8), QDate()) << QStringList{"李张四", "Mary"};
  QTest::newRow("to alone, last day inclusive")
      << between(QDate(), QDate(2006, 3, 3)) << QStringList{"张三", "O'Brien"};
  QTest::newRow("one day") << between(QDate(2006, 5, 6), QDate(2006, 5, 6)) << QStringList{"a_b"};
  QTest::newRow("first and last day")
      << between(QDate(2006, 5, 5), QDate(2006, 5, 7)) << QStringList{"50%折", "a_b", "axb"};
  // Reversed bounds are not swapped, so no day fits both.
  QTest::newRow("bounds the wrong way round")
      << between(QDate(2006, 5, 7), QDate(2006, 5, 5)) << QStringList{};

  PersonCriteria all = between(QDate(2006, 1, 1), QDate(2006, 12, 8));
  all.name = QStringLiteral("张");
  all.title = QStringLiteral("工程");
  all.issueState = QStringLiteral("否");
  all.substring = true;
  // 张 gives 张三, 张 and 李张四. 工程 drops 张, a 技术员. 否 and the days, up to 12-8 inclusive, keep 张三 and
  // 李张四.
  QTest::newRow("all together") << all << QStringList{"张三", "李张四"};
  PersonCriteria twoWithDays = between(QDate(2006, 1, 1), QDate(2006, 12, 8));
  twoWithDays.name = QStringLiteral("张四");
  twoWithDays.substring = true;
  QTest::newRow("two characters and days") << twoWithDays << QStringList{"李张四"};
  twoWithDays.registeredTo = QDate(2006, 12, 7);
  QTest::newRow("two characters, days before") << twoWithDays << QStringList{};
  all.registeredTo = QDate(2006, 12, 7);
  // 李张四 was registered on 12-8, so ending the range on 12-7 leaves 张三.
  QTest::newRow("all together, one day less") << all << QStringList{"张三"};

  PersonCriteria example = between(QDate(2006, 1, 1), QDate(2006, 12, 8));
  example.name = QStringLiteral("张");
  example.issueState = QStringLiteral("否");
  example.substring = true;
  QTest::newRow("name, issue state and days") << example << QStringList{"张三", "李张四"};
}

void PersonQueryBuilderTest::findsWhatTheCriteriaAskFor() {
  QFETCH(PersonCriteria, criteria);
  QFETCH(QStringList, expected);
  TestDatabase test;
  fill(test.db());
  QCOMPARE(namesFound(test.db(), PersonQueryBuilder::build(criteria)), expected);
  // The name indexes narrow a search; they must never change what is found.
  const NameGrams::Index index = NameGrams::index(test.db());
  // The test database is expected to have both name indexes, or the second and third comparisons
  // would test nothing new.
  QVERIFY(index != NameGrams::Index::None);
  QCOMPARE(namesFound(test.db(), PersonQueryBuilder::build(criteria, index)), expected);
  const ShortNameIndex::Kind shortIndex = ShortNameIndex::of(test.db());
  QVERIFY(shortIndex != ShortNameIndex::Kind::None);
  QCOMPARE(namesFound(test.db(), PersonQueryBuilder::build(criteria, index, shortIndex)), expected);
}

void PersonQueryBuilderTest::nameIndexesKeepUpWithEdits_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("expected");
  // Letter case is ignored, so a finds both Ann and Fay.
  QTest::newRow("one character, a new name") << QStringLiteral("a") << QStringList{"Ann", "Fay"};
  // Bob's name is now null, so nothing holds a b.
  QTest::newRow("one character, a name taken away") << QStringLiteral("b") << QStringList{};
  QTest::newRow("two characters, renamed") << QStringLiteral("李四") << QStringList{"李四"};
  QTest::newRow("two characters, the old name") << QStringLiteral("张三") << QStringList{};
  QTest::newRow("two characters, deleted") << QStringLiteral("王五") << QStringList{};
  QTest::newRow("three characters, renamed") << QStringLiteral("aNN") << QStringList{"Ann"};
}

void PersonQueryBuilderTest::nameIndexesKeepUpWithEdits() {
  QFETCH(QString, text);
  QFETCH(QStringList, expected);
  TestDatabase test;
  const QSqlDatabase db = test.db();
  {
    Transaction transaction(db);
    QSqlQuery insert =
        Sql::prepare(db, QStringLiteral("insert into t_person(人员姓名, 登记时间) values(?, ?)"));
    // The first value is a null QString variant, which inserts a name that is null.
    for (const QVariant& name : {QVariant(QMetaType(QMetaType::QString)), QVariant("Bob"),
                                 QVariant("张三"), QVariant("王五"), QVariant("Fay")})
      Sql::run(insert, {name, QDate(2006, 5, 5)});
    // The null name becomes Ann and Bob becomes null. 张三 is renamed 李四 and 王五 is deleted, so each
    // index must follow inserts, updates and deletes.
    Sql::exec(db, QStringLiteral("update t_person set 人员姓名 = ? where 人员姓名 is null"),
              {QStringLiteral("Ann")});
    Sql::exec(db, QStringLiteral("update t_person set 人员姓名 = null where 人员姓名 = ?"),
              {QStringLiteral("Bob")});
    Sql::exec(db, QStringLiteral("update t_person set 人员姓名 = ? where 人员姓名 = ?"),
              {QStringLiteral("李四"), QStringLiteral("张三")});
    Sql::exec(db, QStringLiteral("delete from t_person where 人员姓名 = ?"),
              {QStringLiteral("王五")});
    transaction.commit();
  }
  PersonCriteria criteria = between(QDate(2006, 1, 1), QDate(2006, 12, 31));
  criteria.name = text;
  criteria.substring = true;
  // The days cover every row, so only the name decides what is found.
  QCOMPARE(namesFound(db, PersonQueryBuilder::build(criteria, NameGrams::index(db),
                                                    ShortNameIndex::of(db))),
           expected);
}

void PersonQueryBuilderTest::nameSearchWithDaysReadsANameIndex_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("substring");
  QTest::addColumn<QString>("sqliteIndex");
  QTest::addColumn<QString>("postgresIndex");
  const QString namesWithDates = QStringLiteral("t_person_人员姓名_登记时间");
  const QString pieces = QStringLiteral("t_person_人员姓名_pieces");
  // One or two characters are expected to use the name-and-date index on SQLite, or the pieces
  // index on PostgreSQL. Three characters use the gram table or the trigram index.
  QTest::newRow("one character") << QStringLiteral("华") << true << namesWithDates << pieces;
  QTest::newRow("one letter") << QStringLiteral("a") << true << namesWithDates << pieces;
  QTest::newRow("two characters") << QStringLiteral("建华") << true << namesWithDates << pieces;
  QTest::newRow("three characters")
      << QStringLiteral("王建华") << true << QStringLiteral("t_person_gram")
      << QStringLiteral("t_person_人员姓名_trgm");
  QTest::newRow("exact") << QStringLiteral("王建华") << false << namesWithDates
                         << QStringLiteral("t_person_人员姓名");
}

// A range of days covering the register narrows nothing: the search must be led by the name.
void PersonQueryBuilderTest::nameSearchWithDaysReadsANameIndex() {
  QFETCH(QString, text);
  QFETCH(bool, substring);
  QFETCH(QString, sqliteIndex);
  QFETCH(QString, postgresIndex);
  TestDatabase test;
  const QSqlDatabase db = test.db();
  fill(db);
  // PostgreSQL weighs the days by its statistics; the name alone shows its index is there.
  PersonCriteria criteria = TestDatabase::usingPostgres()
                                ? PersonCriteria{}
                                : between(QDate(2000, 1, 1), QDate(2030, 12, 31));
  criteria.name = text;
  criteria.substring = substring;
  const PersonQueryBuilder::Condition condition =
      PersonQueryBuilder::build(criteria, NameGrams::index(db), ShortNameIndex::of(db));
  QStringList plan;
  if (TestDatabase::usingPostgres()) {
    // The trigram index exists only when the server has pg_trgm, which NameGrams reports as
    // Trigrams.
    if (postgresIndex.endsWith(QStringLiteral("_trgm")) &&
        NameGrams::index(db) != NameGrams::Index::Trigrams)
      QSKIP("no pg_trgm on this server");
    // EXPLAIN takes no prepared values through the driver; a function hands them over, typed
    // as the program's statement would have them.
    Sql::exec(db, QStringLiteral(
                      "CREATE FUNCTION pg_temp.plan_of(statement text, variadic v text[]) "
                      "RETURNS SETOF text LANGUAGE plpgsql AS $$ BEGIN SET LOCAL enable_seqscan "
                      "= off; RETURN QUERY EXECUTE 'EXPLAIN ' || statement USING v[1], v[2], "
                      "v[3]; END $$"));
    QString statement = QStringLiteral("SELECT 编号 FROM t_person WHERE ") + condition.where;
    // Each ? becomes $1, $2 and so on from left to right, the numbering EXPLAIN … USING expects.
    for (int n = 1; statement.contains(u'?'); ++n)
      statement.replace(statement.indexOf(u'?'), 1, QStringLiteral("$%1").arg(n));
    // A name parameter is cast to citext, so the planner compares as the program's statement does.
    statement.replace(QRegularExpression(QStringLiteral("人员姓名 (=|like) (\\$\\d)")),
                      QStringLiteral("人员姓名 \\1 \\2::citext"));
    // The statement comes first, then the condition values as text. Empty strings pad the list to
    // the four placeholders of the plan_of call.
    QVariantList values{statement};
    for (const QVariant& value : condition.values) values << value.toString();
    while (values.size() < 4) values << QString();
    QSqlQuery query =
        Sql::exec(db, QStringLiteral("SELECT * FROM pg_temp.plan_of(?, ?, ?, ?)"), values);
    while (query.next()) plan << query.value(0).toString();
    // The whole plan is printed on failure, so a missing index can be seen.
    QVERIFY2(plan.join(u'\n').contains(postgresIndex), qPrintable(plan.join(u'\n')));
  } else {
    QSqlQuery query = Sql::exec(
        db, QStringLiteral("EXPLAIN QUERY PLAN SELECT 编号 FROM t_person WHERE ") + condition.where,
        condition.values);
    while (query.next()) plan << query.value(3).toString();
    const QString shown = plan.join(u'\n');
    QVERIFY2(shown.contains(sqliteIndex), qPrintable(shown));
    // The date index must not lead the search. The trailing space makes the match that index's
    // exact name only.
    QVERIFY2(!shown.contains(QStringLiteral("INDEX t_person_登记时间 ")), qPrintable(shown));
  }
}

void PersonQueryBuilderTest::criteriaComeInTheirOrderAsOneCondition() {
  PersonCriteria criteria = between(QDate(2006, 1, 1), QDate(2006, 12, 8));
  criteria.name = QStringLiteral("张");
  criteria.issueState = QStringLiteral("否");
  criteria.substring = true;
  const PersonQueryBuilder::Condition condition = PersonQueryBuilder::build(criteria);
  // The criteria appear in the order name, title, issue state, from, to, joined by and. A
  // substring name uses like with a backslash escape.
  QCOMPARE(condition.where,
           QStringLiteral("人员姓名 like ? escape '\\' and 是否办理 = ? and 登记时间 >= ? and "
                          "登记时间 <= ?"));
  // 否 binds as false and 是 as true. The days bind as QDate.
  QCOMPARE(condition.values,
           (QVariantList{QStringLiteral("%张%"), false, QDate(2006, 1, 1), QDate(2006, 12, 8)}));

  criteria.title = QStringLiteral("工人");
  criteria.substring = false;
  criteria.issueState = QStringLiteral("是");
  const PersonQueryBuilder::Condition exact = PersonQueryBuilder::build(criteria);
  QCOMPARE(exact.where, QStringLiteral("人员姓名 = ? and 人员职称 = ? and 是否办理 = ? and "
                                       "登记时间 >= ? and 登记时间 <= ?"));
  // With substring off, the name and title compare with = and bind their text unchanged.
  QCOMPARE(exact.values, (QVariantList{QStringLiteral("张"), QStringLiteral("工人"), true,
                                       QDate(2006, 1, 1), QDate(2006, 12, 8)}));
}

void PersonQueryBuilderTest::nameIndexServesPartsOfThreeOrMore_data() {
  QTest::addColumn<PersonCriteria>("criteria");
  QTest::addColumn<QVariantList>("grams");
  // Only a substring search of three or more characters gets grams.
  QTest::newRow("two characters") << named(QStringLiteral("谢强"), true) << QVariantList{};
  QTest::newRow("three") << named(QStringLiteral("谢强伟"), true) << QVariantList{"谢强伟"};
  // Each run of three consecutive characters becomes a gram, so a text of four gives two, appended
  // after the plain values.
  QTest::newRow("four") << named(QStringLiteral("谢强伟萍"), true)
                        << QVariantList{"谢强伟", "强伟萍"};
  QTest::newRow("exact name") << named(QStringLiteral("谢强伟萍")) << QVariantList{};
  QTest::newRow("title") << titled(QStringLiteral("高级工程师"), true) << QVariantList{};
}

void PersonQueryBuilderTest::nameIndexServesPartsOfThreeOrMore() {
  QFETCH(PersonCriteria, criteria);
  QFETCH(QVariantList, grams);
  const PersonQueryBuilder::Condition plain = PersonQueryBuilder::build(criteria);
  const PersonQueryBuilder::Condition indexed =
      PersonQueryBuilder::build(criteria, NameGrams::Index::Grams);
  QCOMPARE(indexed.values, plain.values + grams);
  // The gram table is named in the where text exactly when grams were added.
  QCOMPARE(indexed.where.contains(QStringLiteral("t_person_gram")), !grams.isEmpty());
}

void PersonQueryBuilderTest::noCriteriaSelectsEveryone() {
  const PersonQueryBuilder::Condition condition = PersonQueryBuilder::build(PersonCriteria{});
  QVERIFY(condition.where.isEmpty());
  QVERIFY(condition.values.isEmpty());
}

void PersonQueryBuilderTest::patternEscapesWildcards_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("pattern");
  QTest::newRow("plain") << QStringLiteral("张") << QStringLiteral("%张%");
  // Each %, _ and backslash in the text is preceded by a backslash, and the result is wrapped in
  // %.
  QTest::newRow("wildcards") << QStringLiteral("5%_x") << QStringLiteral("%5\\%\\_x%");
  QTest::newRow("escape character") << QStringLiteral("a\\b") << QStringLiteral("%a\\\\b%");
  // The quote is left as it is, since the pattern is bound as a value.
  QTest::newRow("quote") << QStringLiteral("O'B") << QStringLiteral("%O'B%");
}

void PersonQueryBuilderTest::patternEscapesWildcards() {
  QFETCH(QString, text);
  QFETCH(QString, pattern);
  QCOMPARE(PersonQueryBuilder::containsPattern(text), pattern);
}

void PersonQueryBuilderTest::longNamesAreFoundByTheirEnd_data() {
  QTest::addColumn<int>("length");
  // The second length exceeds the first about thirteen times over.
  QTest::newRow("32,767 characters") << 32767;
  // Two and a half bytes a character in UTF-8.
  QTest::newRow("about a megabyte") << 420000;
}

void PersonQueryBuilderTest::longNamesAreFoundByTheirEnd() {
  QFETCH(int, length);
  // PostgreSQL's b-tree index on the names refuses an entry of more than about 2,700 bytes.
  if (TestDatabase::usingPostgres()) QSKIP("PostgreSQL stores no name this long");
  TestDatabase test;
  const QSqlDatabase db = test.db();
  fill(db);
  const QString name = longName(length, 1);
  const NameGrams::Index index = NameGrams::index(db);
  // Every search finds the same with the index as without, and finds the person.
  auto found = [&](const QString& piece) {
    const PersonCriteria criteria = named(piece, true);
    const QStringList plain = namesFound(db, PersonQueryBuilder::build(criteria));
    const QStringList indexed = namesFound(db, PersonQueryBuilder::build(criteria, index));
    // A mismatch shows up as a sentinel list, so the QCOMPARE below reports it rather than passing
    // on two equal wrong results.
    return plain == indexed ? indexed : QStringList{QStringLiteral("(index differs)")};
  };
  {
    Transaction transaction(db);
    // The name is inserted after fill, and each piece is expected to match this name alone.
    Sql::exec(db, QStringLiteral("insert into t_person(人员姓名) values(?)"), {name});
    transaction.commit();
  }
  QCOMPARE(found(characters(name, -3, 3)), QStringList{name});
  // The second piece is five characters taken from the middle of the name.
  QCOMPARE(found(characters(name, length / 2, 5)), QStringList{name});
  QCOMPARE(found(characters(name, 0, 3)), QStringList{name});
}

QTEST_GUILESS_MAIN(PersonQueryBuilderTest)
#include "tst_personquerybuilder.moc"
