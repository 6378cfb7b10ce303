/*
 * Tests the data layer, each test on a fresh TestDatabase that is SQLite or, where usingPostgres
 * is true, PostgreSQL. Statements go through Sql::exec and Sql::scalar with bound values, and a
 * failing statement surfaces as a thrown DatabaseError that the tests catch and classify.
 * Transaction wraps work on one connection, and nesting one inside another lets an inner failure
 * be undone alone. Further connections come from openSecond or Database::open; opening for writing
 * is what brings an older layout up to date, while a read-only open leaves it as it was.
 */
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/Schema.h"
#include "data/ShortNameIndex.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "support/FirstLayout.h"
#include "support/TestDatabase.h"

class DataTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void schemaHasTheColumnsInOrder();
  void checkFindsNoProblemInAFreshDatabase();
  void tableNamesMatchInAnyLetterCase_data();
  void tableNamesMatchInAnyLetterCase();
  void textComparisonIgnoresLetterCase();
  void datesAndFlagsRoundTrip();
  void keysAreFreshAfterDelete();
  void keysHoldSixtyFourBits_data();
  void keysHoldSixtyFourBits();
  void failingWriteInTransactionLeavesNothing();
  void innerFailureUndoesOnlyInnerWork();
  void duplicateIssueIsAUniqueViolation();
  void quotesAreValuesNotStatements();
  void secondConnectionSeesCommittedRows();
  void shortAndLongDateForms();
  void everyConnectionSyncsItsCommits();
  void olderDatabaseGetsTheShortNameIndexWhenOpened();
  void accountsFromBeforeRolesBecomeAdministrators_data();
  void accountsFromBeforeRolesBecomeAdministrators();
};

void DataTest::schemaHasTheColumnsInOrder() {
  TestDatabase test;
  // Each table's first columns match Schema's list in the same order.
  for (const Schema::Table& table : Schema::tables())
    QCOMPARE(Schema::columnsOf(test.db(), table.name).mid(0, table.columns.size()), table.columns);
  // Further columns come after the defined ones.
  QCOMPARE(Schema::columnsOf(test.db(), QStringLiteral("t_favour")),
           (QStringList{QStringLiteral("人员编号"), QStringLiteral("类型编号"),
                        QStringLiteral("办理时间"), QStringLiteral("经办人")}));
  // t_user is compared in full as well, so it holds exactly these five columns, 角色 and 停用 last.
  QCOMPARE(
      Schema::columnsOf(test.db(), QStringLiteral("t_user")),
      (QStringList{QStringLiteral("用户名"), QStringLiteral("密码"), QStringLiteral("注册时间"),
                   QStringLiteral("角色"), QStringLiteral("停用")}));
}

void DataTest::checkFindsNoProblemInAFreshDatabase() {
  TestDatabase test;
  // An empty list means check found nothing to report.
  QCOMPARE(Schema::check(test.db()), QStringList());
}

void DataTest::tableNamesMatchInAnyLetterCase_data() {
  QTest::addColumn<QString>("statement");
  QTest::newRow("upper") << QStringLiteral("select * from T_PERSON");
  QTest::newRow("lower keywords upper") << QStringLiteral("SELECT * FROM t_person");
  QTest::newRow("mixed") << QStringLiteral("select 人员姓名 from T_Person where 编号 = 1");
  // Columns qualified with the upper-case table name must resolve too.
  QTest::newRow("qualified") << QStringLiteral(
      "select T_PERSON.编号, T_PERSON.人员姓名 from T_PERSON");
}

void DataTest::tableNamesMatchInAnyLetterCase() {
  QFETCH(QString, statement);
  TestDatabase test;
  // One row is inserted so that every statement returns a row once its table name resolves.
  Sql::exec(test.db(), QStringLiteral("insert into t_person(人员姓名) values(?)"),
            {QStringLiteral("张三")});
  QSqlQuery query = Sql::exec(test.db(), statement);
  QVERIFY(query.next());
}

void DataTest::textComparisonIgnoresLetterCase() {
  TestDatabase test;
  // The table is spelled T_user here, which also relies on table names matching in any case.
  Sql::exec(test.db(), QStringLiteral("insert into T_user(用户名, 密码) values(?, ?)"),
            {QStringLiteral("Admin"), QStringLiteral("x")});
  // ADMIN finds the row stored as Admin, so = compares text without letter case.
  QCOMPARE(Sql::scalar(test.db(), QStringLiteral("select count(*) from t_user where 用户名 = ?"),
                       {QStringLiteral("ADMIN")})
               .toInt(),
           1);
  Sql::exec(test.db(), QStringLiteral("insert into t_person(人员姓名) values(?)"),
            {QStringLiteral("Mary Lee")});
  // like with %LEE% matches Mary Lee in another case.
  QCOMPARE(
      Sql::scalar(test.db(), QStringLiteral("select count(*) from t_person where 人员姓名 like ?"),
                  {QStringLiteral("%LEE%")})
          .toInt(),
      1);
}

void DataTest::datesAndFlagsRoundTrip() {
  TestDatabase test;
  const QDate born(1970, 2, 3);
  Sql::exec(test.db(),
            QStringLiteral(
                "insert into t_person(人员姓名, 出生年月, 登记时间, 是否办理) values(?, ?, ?, ?)"),
            {QStringLiteral("李四"), born, QDate(2006, 12, 8), false});
  QSqlQuery query = Sql::exec(test.db(), QStringLiteral("select 出生年月, 是否办理 from t_person"));
  QVERIFY(query.next());
  // DateText::fromColumn turns the stored value back into the same QDate.
  QCOMPARE(DateText::fromColumn(query.value(0)), born);
  QCOMPARE(query.value(1).toBool(), false);
  // Dates compare as dates, and the flag with the boolean literals true and false.
  QCOMPARE(Sql::scalar(
               test.db(),
               QStringLiteral("select count(*) from t_person where 登记时间 >= ? and 登记时间 <= ? "
                              "and 是否办理 = false"),
               {QDate(2006, 12, 8), QDate(2006, 12, 8)})
               .toInt(),
           1);
  // The literal true works in update as well as in where.
  Sql::exec(test.db(), QStringLiteral("update t_person set 是否办理 = true"));
  QCOMPARE(test.count(QStringLiteral("t_person where 是否办理 = true")), 1);
}

void DataTest::keysAreFreshAfterDelete() {
  TestDatabase test;
  Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values(?)"),
            {QStringLiteral("工程师")});
  // After the delete a new insert must get a larger key than the first, so keys are not reused.
  const int first = Sql::scalar(test.db(), QStringLiteral("select max(编号) from t_level")).toInt();
  Sql::exec(test.db(), QStringLiteral("delete from t_level"));
  Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values(?)"),
            {QStringLiteral("技师")});
  const int second =
      Sql::scalar(test.db(), QStringLiteral("select max(编号) from t_level")).toInt();
  QVERIFY(second > first);
}

void DataTest::keysHoldSixtyFourBits_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("column");
  QTest::newRow("person") << "t_person"
                          << "编号";
  QTest::newRow("title") << "t_level"
                         << "编号";
  QTest::newRow("type") << "t_type"
                        << "编号";
  QTest::newRow("issued type") << "t_favour"
                               << "类型编号";
}

void DataTest::keysHoldSixtyFourBits() {
  QFETCH(QString, table);
  QFETCH(QString, column);
  TestDatabase test;
  // 2147483647 is the largest 32-bit value, 3000000000 needs more than 32 bits, 9007199254740993
  // is one past 2^53 and so cannot be held exactly in a double, and the last is the 64-bit
  // maximum.
  const QList<qint64> keys = {2147483647, 3000000000, 9007199254740993,
                              std::numeric_limits<qint64>::max()};
  for (qint64 key : keys)
    Sql::exec(test.db(), QStringLiteral("insert into %1(%2) values(?)").arg(table, column), {key});
  QSqlQuery query =
      Sql::exec(test.db(), QStringLiteral("select %2 from %1 order by %2").arg(table, column));
  QList<qint64> stored;
  while (query.next()) stored << query.value(0).toLongLong();
  // The keys are read back ascending with toLongLong; equality with the list shows none was
  // truncated or rounded.
  QCOMPARE(stored, keys);
}

void DataTest::failingWriteInTransactionLeavesNothing() {
  TestDatabase test;
  try {
    // The exception from the second statement leaves this scope without commit, and the first
    // insert is undone, as the count of 0 below shows.
    Transaction transaction(test.db());
    Sql::exec(test.db(), QStringLiteral("insert into t_person(人员姓名) values(?)"),
              {QStringLiteral("王五")});
    // t_nowhere does not exist, so this statement fails.
    Sql::exec(test.db(), QStringLiteral("insert into t_nowhere(x) values(1)"));
    transaction.commit();
    QFAIL("the second statement should have failed");
  } catch (const DatabaseError& error) {
    // The error carries both a message and a code.
    QVERIFY(!error.message().isEmpty());
    QVERIFY(!error.code().isEmpty());
  }
  QCOMPARE(test.count(QStringLiteral("t_person")), 0);
  // The connection is usable afterwards.
  Transaction again(test.db());
  Sql::exec(test.db(), QStringLiteral("insert into t_person(人员姓名) values(?)"),
            {QStringLiteral("王五")});
  again.commit();
  QCOMPARE(test.count(QStringLiteral("t_person")), 1);
}

void DataTest::innerFailureUndoesOnlyInnerWork() {
  TestDatabase test;
  {
    Transaction outer(test.db());
    Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values(?)"),
              {QStringLiteral("outer")});
    // The inner failure is caught inside the outer scope, so outer can still commit its own
    // insert.
    try {
      // Opened while outer is active on the same connection; its failure undoes only the inner
      // insert.
      Transaction inner(test.db());
      Sql::exec(test.db(), QStringLiteral("insert into t_level(职称名称) values(?)"),
                {QStringLiteral("inner")});
      Sql::exec(test.db(), QStringLiteral("insert into t_nowhere(x) values(1)"));
      inner.commit();
    } catch (const DatabaseError&) {
    }
    outer.commit();
  }
  // Only the row named outer remains.
  QCOMPARE(test.count(QStringLiteral("t_level")), 1);
  QCOMPARE(Sql::scalar(test.db(), QStringLiteral("select 职称名称 from t_level")).toString(),
           QStringLiteral("outer"));
}

void DataTest::duplicateIssueIsAUniqueViolation() {
  TestDatabase test;
  const QString statement = QStringLiteral("insert into t_favour(人员编号, 类型编号) values(?, ?)");
  // Two people may get the same type; only the same person with the same type again is refused.
  Sql::exec(test.db(), statement, {QStringLiteral("110101199003071234"), 1});
  Sql::exec(test.db(), statement, {QStringLiteral("110101199003079999"), 1});
  try {
    Sql::exec(test.db(), statement, {QStringLiteral("110101199003071234"), 1});
    QFAIL("a repeated issue should be refused");
  } catch (const DatabaseError& error) {
    // isUniqueViolation classifies the error; the full text is printed if it does not.
    QVERIFY2(error.isUniqueViolation(), qPrintable(error.text()));
  }
}

void DataTest::quotesAreValuesNotStatements() {
  TestDatabase test;
  // A quote, a closing parenthesis and a second statement in one name: bound as a value, it is
  // stored and found as plain text.
  const QString name = QStringLiteral("O'Brien'); drop table t_person; --");
  Sql::exec(test.db(), QStringLiteral("insert into t_person(人员姓名) values(?)"), {name});
  QCOMPARE(Sql::scalar(test.db(),
                       QStringLiteral("select 人员姓名 from t_person where 人员姓名 = ?"), {name})
               .toString(),
           name);
}

void DataTest::secondConnectionSeesCommittedRows() {
  TestDatabase test;
  QSqlDatabase second = test.openSecond(QStringLiteral("second"));
  {
    Transaction transaction(test.db());
    Sql::exec(test.db(), QStringLiteral("insert into t_type(类型名称) values(?)"),
              {QStringLiteral("再就业优惠证")});
    transaction.commit();
  }
  // After the commit the other connection counts the row.
  QCOMPARE(Sql::scalar(second, QStringLiteral("select count(*) from t_type")).toInt(), 1);
}

void DataTest::shortAndLongDateForms() {
  // shortDate writes month and day without leading zeros.
  QCOMPARE(DateText::shortDate(QDate(2006, 12, 8)), QStringLiteral("2006-12-8"));
  QCOMPARE(DateText::shortDate(QDate(2026, 1, 5)), QStringLiteral("2026-1-5"));
  QCOMPARE(DateText::longDate(QDate(2026, 12, 12)), QStringLiteral("2026年12月12日"));
  // fromColumn also reads the zero-padded form, and a null QVariant gives an invalid QDate.
  QCOMPARE(DateText::fromColumn(QStringLiteral("2006-12-08")), QDate(2006, 12, 8));
  QCOMPARE(DateText::fromColumn(QVariant()), QDate());
}

// A commit the clerk was told of survives a power cut: SQLite syncs the log at every commit
// (2 = FULL), on every connection the program opens, the import's included.
void DataTest::everyConnectionSyncsItsCommits() {
  if (TestDatabase::usingPostgres()) QSKIP("the server decides how it syncs");
  TestDatabase test;
  QCOMPARE(Sql::scalar(test.db(), QStringLiteral("PRAGMA synchronous")).toInt(), 2);
  QSqlDatabase second = test.openSecond(QStringLiteral("second"));
  QCOMPARE(Sql::scalar(second, QStringLiteral("PRAGMA synchronous")).toInt(), 2);
  // The second connection also runs in WAL journal mode.
  QCOMPARE(Sql::scalar(second, QStringLiteral("PRAGMA journal_mode")).toString(),
           QStringLiteral("wal"));
}

// A database made before the index for one and two characters gains it when a desk opens it
// for writing; one opened read-only is left as it was.
void DataTest::olderDatabaseGetsTheShortNameIndexWhenOpened() {
  TestDatabase test;
  const bool postgres = TestDatabase::usingPostgres();
  // Dropping each backend's short-name index makes the layout like an older database: on
  // PostgreSQL an index together with its function, on SQLite the index on 人员姓名 and 登记时间.
  if (postgres) {
    Sql::exec(test.db(), QStringLiteral("DROP INDEX t_person_人员姓名_pieces"));
    Sql::exec(test.db(), QStringLiteral("DROP FUNCTION velmora_name_pieces(text)"));
  } else {
    Sql::exec(test.db(), QStringLiteral("DROP INDEX t_person_人员姓名_登记时间"));
  }
  // Kind::None confirms the drop worked.
  QCOMPARE(ShortNameIndex::of(test.db()), ShortNameIndex::Kind::None);
  {
    // Missing::Refuse and Access::ReadOnly: this connection must not add the index back.
    const QSqlDatabase reader =
        Database::open(test.location(), QStringLiteral("reader"), Database::Missing::Refuse,
                       Database::Access::ReadOnly);
    QCOMPARE(ShortNameIndex::of(reader), ShortNameIndex::Kind::None);
  }
  // Closed by name once the reader handle's scope has ended.
  Database::close(QStringLiteral("reader"));
  // Opening a second connection the usual way adds the index back: Pieces on PostgreSQL,
  // NamesWithDates on SQLite.
  const QSqlDatabase second = test.openSecond(QStringLiteral("second"));
  QCOMPARE(ShortNameIndex::of(second),
           postgres ? ShortNameIndex::Kind::Pieces : ShortNameIndex::Kind::NamesWithDates);
  // The first connection sees the same kind, since the index lives in the database itself.
  QCOMPARE(ShortNameIndex::of(test.db()), ShortNameIndex::of(second));
}

void DataTest::accountsFromBeforeRolesBecomeAdministrators_data() {
  QTest::addColumn<QStringList>("accounts");
  QTest::addColumn<QStringList>("log");
  // One line from account 系统 with an empty 记录 and the names sorted, amy before bob, although they
  // were inserted the other way round.
  QTest::newRow("two accounts") << QStringList{"bob", "amy"}
                                << QStringList{
                                       "系统|升级账号角色||升级前的账号均设为管理员：amy、bob"};
  // With no account, no line is written.
  QTest::newRow("no account") << QStringList{} << QStringList{};
}

// A register made before there were roles: its accounts could do everything, and can still once
// a desk opens it for writing, as administrators, and the log says so once.
void DataTest::accountsFromBeforeRolesBecomeAdministrators() {
  QFETCH(QStringList, accounts);
  QFETCH(QStringList, log);
  TestDatabase test;
  QTemporaryDir dir;
  // Starts from the test's location; on SQLite only the path is replaced by a file in dir.
  DatabaseLocation location = test.location();
  const QString insert =
      QStringLiteral("INSERT INTO t_user (用户名, 密码, 注册时间) VALUES (?, ?, ?)");
  // On PostgreSQL the existing t_user loses its 角色 and 停用 columns before the accounts are
  // inserted.
  if (TestDatabase::usingPostgres()) {
    const QSqlDatabase db = test.db();
    Sql::exec(db, QStringLiteral("ALTER TABLE t_user DROP COLUMN 角色"));
    Sql::exec(db, QStringLiteral("ALTER TABLE t_user DROP COLUMN 停用"));
    for (const QString& name : accounts)
      Sql::exec(db, insert, {name, QStringLiteral("x"), QDate(2006, 12, 8)});
  } else {
    // The layout of the first version: the five tables, nothing more.
    location.path = dir.filePath(QStringLiteral("old.db"));
    QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
    old.setDatabaseName(location.path);
    QVERIFY(old.open());
    for (const char* statement : FirstLayout::kSqliteTables)
      Sql::exec(old, QString::fromUtf8(statement));
    // On SQLite the date is stored as the text 2006-12-08.
    for (const QString& name : accounts)
      Sql::exec(old, insert, {name, QStringLiteral("x"), QStringLiteral("2006-12-08")});
    // The old connection is closed, its handle dropped and its name removed before Database::open
    // works on the file.
    old.close();
    old = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
  }
  // Two rounds: the first open brings the register up to date, and the second must find the same
  // accounts and the same log lines.
  for (int round = 0; round < 2; ++round) {
    const QString name = QStringLiteral("writer%1").arg(round);
    {
      // A new connection name each round, opened with the default arguments.
      const QSqlDatabase writer = Database::open(location, name);
      QSqlQuery rows = Sql::exec(
          writer, QStringLiteral("SELECT 用户名, 角色, 停用 FROM t_user ORDER BY 用户名"));
      QStringList found;
      while (rows.next()) {
        // Every account is now 管理员 and 停用 is false.
        QCOMPARE(rows.value(1).toString(), QStringLiteral("管理员"));
        QCOMPARE(rows.value(2).toBool(), false);
        found << rows.value(0).toString();
      }
      // No account was lost or added.
      QCOMPARE(found.size(), accounts.size());
      QSqlQuery lines = Sql::exec(
          writer, QStringLiteral("SELECT 账号, 操作, 记录, 内容 FROM t_log ORDER BY 编号"));
      QStringList written;
      while (lines.next())
        written << QStringList{lines.value(0).toString(), lines.value(1).toString(),
                               lines.value(2).toString(), lines.value(3).toString()}
                       .join(QLatin1Char('|'));
      // Opened again, nothing more is written.
      QCOMPARE(written, log);
    }
    // Closed by name after the inner scope has dropped the handle, before the next round opens the
    // file again.
    Database::close(name);
  }
}

QTEST_GUILESS_MAIN(DataTest)
#include "tst_data.moc"
