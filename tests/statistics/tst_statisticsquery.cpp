#include <QtTest>

#include "cli/CliRunner.h"
#include "data/SqlQuery.h"
#include "statistics/IssueTimeColumn.h"
#include "statistics/StatisticsFixture.h"
#include "statistics/StatisticsQuery.h"
#include "support/TestDatabase.h"

Q_DECLARE_METATYPE(Grouping)
Q_DECLARE_METATYPE(StatisticsQuery::Source)

// The groupings counted by the database against the fixture counted by hand.
class StatisticsQueryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void countsEachGrouping_data();
  void countsEachGrouping();
  void issueMonthWithoutTheColumnIsUnknown();
  void anEmptyRegisterCountsNothing();
  void typesOfOneNameCountEachByItself_data();
  void typesOfOneNameCountEachByItself();
  void cliPrintsTheTable();
  void cliRefusesBadArguments_data();
  void cliRefusesBadArguments();
  void checkFindsKeptCountsAstrayAndRepairsThem();
};

namespace {

QString databaseArgument(const TestDatabase& database) {
  return database.location().engine == DatabaseLocation::Engine::Postgres
             ? database.location().display()
             : database.location().path;
}

}  // namespace

void StatisticsQueryTest::countsEachGrouping_data() {
  QTest::addColumn<Grouping>("grouping");
  QTest::addColumn<QDate>("from");
  QTest::addColumn<QDate>("to");
  QTest::addColumn<QStringList>("expected");
  const QDate open;
  // Blank and Null districts are one group; the person registered on no day counts when no
  // range is given.
  QTest::newRow("district") << Grouping::District << open << open
                            << QStringList{"和平区 3 3", "沈河区 2 1", "X区 1 0", "未填 2 1",
                                           "合计 8 5"};
  // Both days of the range belong to it.
  QTest::newRow("district, range") << Grouping::District << QDate(2024, 1, 5) << QDate(2024, 2, 29)
                                   << QStringList{"和平区 2 3", "沈河区 2 1", "合计 4 4"};
  // "男 " is 男.
  QTest::newRow("sex") << Grouping::Sex << open << open
                       << QStringList{"男 4 2", "女 3 2", "未填 1 1", "合计 8 5"};
  QTest::newRow("title") << Grouping::Title << open << open
                         << QStringList{"工程师 3 3", "技师 3 1", "未填 2 1", "合计 8 5"};
  // Typed ages first (" 29 " is 29); "", "abc" and Null from the birth day: 29 on the
  // birthday itself, 49 the day before the fiftieth, a birth day to come is unknown.
  QTest::newRow("age") << Grouping::AgeBand << open << open
                       << QStringList{"30岁以下 2 1",   "30-39岁 1 0", "40-49岁 2 3",
                                      "50岁及以上 1 0", "未知 2 1",    "合计 8 5"};
  QTest::newRow("issued") << Grouping::Issued << open << open
                          << QStringList{"已办理 4 5", "未办理 4 0", "合计 8 5"};
  QTest::newRow("issued, nothing in range") << Grouping::Issued << QDate(2025, 1, 1) << open
                                            << QStringList{"已办理 0 0", "未办理 0 0", "合计 0 0"};
  QTest::newRow("registration month") << Grouping::RegistrationMonth << open << open
                                      << QStringList{"2023-12 1 0", "2024-01 2 3", "2024-02 2 1",
                                                     "2024-03 2 1", "未填 1 0",    "合计 8 5"};
  // Every type in its order, the unnamed one as 未填, the deleted one as 未知, and the persons
  // without a certificate; a person holding two types counts under both.
  QTest::newRow("certificate type") << Grouping::CertificateType << open << open
                                    << QStringList{"再就业优惠证 3 3", "创业证 1 1", "未填 0 0",
                                                   "未知 1 1",         "未办理 4 0", "合计 8 5"};
  QTest::newRow("certificate type, range")
      << Grouping::CertificateType << QDate(2024, 1, 5) << QDate(2024, 2, 29)
      << QStringList{"再就业优惠证 2 2", "创业证 1 1", "未填 0 0",
                     "未知 1 1",         "未办理 1 0", "合计 4 4"};
  QTest::newRow("issue month") << Grouping::IssueMonth << open << open
                               << QStringList{"2024-02 1 1", "2024-03 3 3", "未知 1 1",
                                              "未办理 4 0", "合计 8 5"};
  QTest::newRow("issue month, to a day")
      << Grouping::IssueMonth << open << QDate(2024, 1, 31)
      << QStringList{"2024-02 1 1", "2024-03 1 1", "未知 1 1", "未办理 1 0", "合计 3 3"};
}

void StatisticsQueryTest::countsEachGrouping() {
  QFETCH(Grouping, grouping);
  QFETCH(QDate, from);
  QFETCH(QDate, to);
  QFETCH(QStringList, expected);
  TestDatabase database;
  StatisticsFixture::fill(database.db(), true);
  const StatisticsTable table =
      StatisticsQuery(database.db()).count(grouping, from, to, StatisticsFixture::kToday);
  QCOMPARE(StatisticsFixture::lines(table), expected);
}

// A register whose t_favour has no 办理时间: every issue counts, under 未知.
void StatisticsQueryTest::issueMonthWithoutTheColumnIsUnknown() {
  TestDatabase database;
  StatisticsFixture::fill(database.db(), false);
  QVERIFY(!IssueTimeColumn::exists(database.db()));
  const StatisticsTable table = StatisticsQuery(database.db()).count(Grouping::IssueMonth);
  QCOMPARE(StatisticsFixture::lines(table), (QStringList{"未知 4 5", "未办理 4 0", "合计 8 5"}));
}

void StatisticsQueryTest::anEmptyRegisterCountsNothing() {
  TestDatabase database;
  for (Grouping grouping : Groupings::all()) {
    const StatisticsTable table = StatisticsQuery(database.db()).count(grouping);
    QCOMPARE(table.totalPersons, 0);
    QCOMPARE(table.totalIssued, 0);
    for (const StatisticsRow& row : table.rows) QCOMPARE(row.persons + row.issued, 0);
  }
}

void StatisticsQueryTest::typesOfOneNameCountEachByItself_data() {
  QTest::addColumn<StatisticsQuery::Source>("source");
  QTest::newRow("kept counts") << StatisticsQuery::Source::Counts;
  QTest::newRow("register") << StatisticsQuery::Source::Register;
}

// A second type named as the first, issued to one of the first's holders: each type is a group
// of its own, told apart by its number, and nobody counts twice in either.
void StatisticsQueryTest::typesOfOneNameCountEachByItself() {
  QFETCH(StatisticsQuery::Source, source);
  TestDatabase database;
  const QSqlDatabase db = database.db();
  StatisticsFixture::fill(db, true);
  Sql::exec(db, QStringLiteral("INSERT INTO t_type(编号, 类型名称, 类型简介) VALUES(7, "
                               "'再就业优惠证 ', '')"));
  Sql::exec(db, QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号) VALUES('ID1', 7)"));
  QCOMPARE(StatisticsFixture::lines(StatisticsQuery(db, source).count(Grouping::CertificateType)),
           (QStringList{"再就业优惠证（1） 3 3", "创业证 1 1", "未填 0 0", "再就业优惠证（7） 1 1",
                        "未知 1 1", "未办理 4 0", "合计 8 6"}));
}

// The short date form is taken as the window takes it.
void StatisticsQueryTest::cliPrintsTheTable() {
  TestDatabase database;
  StatisticsFixture::fill(database.db(), false);
  const CliResult result =
      runCli({QStringLiteral("--database"), databaseArgument(database), QStringLiteral("stats"),
              QStringLiteral("--by"), QStringLiteral("district"), QStringLiteral("--from=2024-1-5"),
              QStringLiteral("--to"), QStringLiteral("2024-02-29")});
  QCOMPARE(result.err, QString());
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(result.out,
           QStringLiteral("所在区\t登记人数\t办证数\n和平区\t2\t3\n沈河区\t2\t1\n合计\t4\t4\n"));
}

void StatisticsQueryTest::cliRefusesBadArguments_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("error");
  QTest::newRow("unknown grouping") << QStringList{"--by", "colour"}
                                    << "error: unknown grouping colour (one of type, registered, "
                                       "issued-month, district, sex, age, title, issued)\n";
  QTest::newRow("not a date") << QStringList{"--from", "2024-13-1"}
                              << "error: not a date: 2024-13-1\n";
  QTest::newRow("stray word") << QStringList{"district"} << "error: unexpected argument district\n";
  QTest::newRow("--by without a value")
      << QStringList{"--by"} << "error: unexpected argument --by\n";
}

void StatisticsQueryTest::cliRefusesBadArguments() {
  QFETCH(QStringList, args);
  QFETCH(QString, error);
  TestDatabase database;
  const CliResult result = runCli(QStringList{QStringLiteral("--database"),
                                              databaseArgument(database), QStringLiteral("stats")} +
                                  args);
  QCOMPARE(result.exitCode, 2);
  QCOMPARE(result.err, error);
  QCOMPARE(result.out, QString());
}

// Kept counts that lost their rows for one grouping and month (as a writer that bypassed the
// counting would leave them) are found by `check`, named by the first grouping and month that
// differ, and counted anew by `check --repair-counts`.
void StatisticsQueryTest::checkFindsKeptCountsAstrayAndRepairsThem() {
  TestDatabase database;
  const QSqlDatabase db = database.db();
  StatisticsFixture::fill(db, true);
  const QStringList check{QStringLiteral("--database"), databaseArgument(database),
                          QStringLiteral("check")};
  // What check says of the log (empty here) comes after the problems, before its verdict.
  const QString log =
      QStringLiteral("log: 0 lines, the chain is intact\n") +
      (TestDatabase::usingPostgres()
           ? QString()
           : QStringLiteral("note: anyone who can write the database file can change it, the "
                            "log included; the log's chain shows that a line was changed or "
                            "removed, it cannot prevent it\n"));
  const QString ok = log + QStringLiteral("ok: %1\n").arg(database.location().display());
  CliResult result = runCli(check);
  QCOMPARE(result.out, ok);
  QCOMPARE(result.exitCode, 0);

  Sql::exec(db, QStringLiteral("DELETE FROM t_person_count WHERE 类 = 'T' AND 月份 = '2024-01'"));
  result = runCli(check);
  QCOMPARE(result.out,
           QStringLiteral("problem: kept statistics differ from the register, first by type for "
                          "the month of registration 2024-01 (value \"1\"): kept 0 persons and 0 "
                          "certificates, the register holds 2 and 2; velmora-cli check "
                          "--repair-counts counts them anew\n") +
               log);
  QCOMPARE(result.exitCode, 1);

  result = runCli(check + QStringList{QStringLiteral("--repair-counts")});
  QCOMPARE(result.err, QString());
  QCOMPARE(
      result.out,
      QStringLiteral("repaired: the kept statistics are counted anew from the register\n") + ok);
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(runCli(check).out, ok);
  QCOMPARE(StatisticsFixture::lines(StatisticsQuery(db).count(Grouping::CertificateType)),
           (QStringList{"再就业优惠证 3 3", "创业证 1 1", "未填 0 0", "未知 1 1", "未办理 4 0",
                        "合计 8 5"}));
  result = runCli(check + QStringList{QStringLiteral("--repair")});
  QCOMPARE(result.exitCode, 2);
  QCOMPARE(result.err, QStringLiteral("usage: velmora-cli check [--repair-counts]\n"));
}

QTEST_GUILESS_MAIN(StatisticsQueryTest)
#include "tst_statisticsquery.moc"
