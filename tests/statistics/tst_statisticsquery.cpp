#include <QtTest>

#include "cli/CliRunner.h"
#include "data/Database.h"
#include "data/SqlQuery.h"
#include "data/StatisticsCounts.h"
#include "data/Transaction.h"
#include "import/PersonImporter.h"
#include "issuing/CertificateIssuer.h"
#include "persons/PersonStore.h"
#include "statistics/IssueTimeColumn.h"
#include "statistics/StatisticsFixture.h"
#include "statistics/StatisticsQuery.h"
#include "support/TestDatabase.h"

Q_DECLARE_METATYPE(Grouping)

// The groupings counted by the database against the fixture counted by hand.
class StatisticsQueryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void countsEachGrouping_data();
  void countsEachGrouping();
  void issueMonthWithoutTheColumnIsUnknown();
  void anEmptyRegisterCountsNothing();
  void keptCountsFollowEveryWrite();
  void anOlderRegisterGetsTheCountsWhenOpenedForWriting();
  void cliPrintsTheTable();
  void cliRefusesBadArguments_data();
  void cliRefusesBadArguments();
};

namespace {

QString databaseArgument(const TestDatabase& database) {
  return database.location().engine == DatabaseLocation::Engine::Postgres
             ? database.location().display()
             : database.location().path;
}

// Every grouping over ranges that cover whole months, parts of months, one day and nothing,
// counted on days that put birthdays of the register on the edge of a band.
QStringList everyCount(const QSqlDatabase& db) {
  const QList<std::pair<QDate, QDate>> ranges = {{{}, {}},
                                                 {QDate(2024, 1, 5), QDate(2024, 2, 29)},
                                                 {QDate(2024, 1, 1), QDate(2024, 3, 31)},
                                                 {QDate(2024, 2, 15), QDate(2024, 2, 15)},
                                                 {QDate(2024, 2, 1), {}},
                                                 {{}, QDate(2024, 1, 31)},
                                                 {QDate(2024, 3, 2), QDate(2024, 1, 1)}};
  const QList<QDate> days = {StatisticsFixture::kToday, QDate(2024, 6, 16), QDate(2024, 6, 20),
                             QDate(2030, 1, 1)};
  QStringList result;
  const StatisticsQuery query(db);
  for (Grouping grouping : Groupings::all())
    for (const auto& [from, to] : ranges)
      for (const QDate& today : days) {
        result << QStringLiteral("%1 %2..%3 on %4")
                      .arg(Groupings::key(grouping), from.toString(Qt::ISODate),
                           to.toString(Qt::ISODate), today.toString(Qt::ISODate));
        // Of values that differ only in letter case, either spelling may name the group.
        for (const QString& line : StatisticsFixture::lines(query.count(grouping, from, to, today)))
          result << line.toCaseFolded();
        if (grouping != Grouping::AgeBand) break;
      }
  return result;
}

// The same counted from the rows alone.
QStringList everyCountFromTheRows(const QSqlDatabase& db) {
  Transaction transaction(db);
  StatisticsCounts::drop(db);
  const QStringList result = everyCount(db);
  transaction.rollback();
  return result;
}

PersonRecord person(const QString& name, const QString& district, const QString& age,
                    const QDate& birthday, const QDate& registered, const QString& idNumber) {
  PersonRecord record;
  record.name = name;
  record.sex = QStringLiteral("女");
  record.age = age;
  record.birthday = birthday;
  record.title = QStringLiteral("技师");
  record.district = district;
  record.registered = registered;
  record.idType = QStringLiteral("身份证");
  record.idNumber = idNumber;
  return record;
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

// The counts the database keeps give what counting the rows gives, after writes of every
// kind: the program's own adding, editing, deleting, issuing and importing, and statements of
// other programs changing many rows at once.
void StatisticsQueryTest::keptCountsFollowEveryWrite() {
  TestDatabase database;
  const QSqlDatabase db = database.db();
  QVERIFY(StatisticsCounts::available(db));
  StatisticsFixture::fill(db, true);
  QCOMPARE(everyCount(db), everyCountFromTheRows(db));

  const PersonStore store(db);
  // Born days before and after the birthday that ends the twenties; one born after `today`;
  // letter case apart, one identity number and one district are those of others.
  const qint64 first =
      store.insert(person(QStringLiteral("甲"), QStringLiteral("东城 a"), {}, QDate(1994, 6, 20),
                          QDate(2024, 2, 15), QStringLiteral("ID10")));
  const qint64 second =
      store.insert(person(QStringLiteral("乙"), QStringLiteral("东城 A"), QStringLiteral(" "),
                          QDate(2024, 6, 17), QDate(2024, 3, 31), QStringLiteral("id1")));
  const qint64 third = store.insert(person(QStringLiteral("丙"), QStringLiteral("东城 A"), {},
                                           QDate(1974, 6, 10), {}, QStringLiteral("ID11")));
  store.insert(person(QStringLiteral("丁"), {}, QStringLiteral("61"), QDate(1994, 6, 1),
                      QDate(2024, 1, 1), QStringLiteral("ID12")));
  QCOMPARE(everyCount(db), everyCountFromTheRows(db));

  // The registration day into another month, the district, and the identity number to one
  // holding certificates.
  PersonRecord edited = *store.findById(second);
  edited.registered = QDate(2024, 1, 31);
  edited.district = QStringLiteral("和平区");
  edited.idNumber = QStringLiteral("ID2");
  QVERIFY(store.update(second, edited));
  edited = *store.findById(first);
  edited.birthday = QDate(1994, 6, 16);
  QVERIFY(store.update(first, edited));
  QVERIFY(store.remove(third));
  QVERIFY(store.remove(3));

  // Two certificates issued the same month to one person, then taken back in one statement.
  const CertificateIssuer issuer(db);
  QCOMPARE(issuer.issue(first, QStringLiteral("ID10"), QStringLiteral("创业证")),
           CertificateIssuer::Outcome::Issued);
  QCOMPARE(issuer.issue(first, QStringLiteral("ID10"), QStringLiteral("再就业优惠证")),
           CertificateIssuer::Outcome::Issued);
  QCOMPARE(issuer.issue(5, QStringLiteral("ID5"), QStringLiteral("创业证")),
           CertificateIssuer::Outcome::Issued);
  QCOMPARE(everyCount(db), everyCountFromTheRows(db));

  // Imported persons, one of them the holder of a certificate issued before they came.
  QTemporaryDir dir;
  const QString sheet = dir.filePath(QStringLiteral("persons.csv"));
  QFile file(sheet);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(QStringLiteral(
                 "编号,人员姓名,人员性别,人员年龄,出生年月,前工作单位,人员职称,下岗时间,下岗原因,"
                 "所在城市,所在区,详细地址,邮政编码,家庭电话,手机,登记时间,证件类型,证件号码,"
                 "是否办理,备注\n"
                 "1001,戊,男,,1984-6-18,,工程师,,,,沈河区,,,,,2024-2-10,身份证,ID9,是,\n"
                 "1002,己,女,33,,,,,,,X区,,,,,2024-3-1,身份证,ID13,否,\n"
                 "1005,庚,男,,1954-6-15,,,,,,,,,,,,身份证,ID14,否,\n")
                 .toUtf8());
  file.close();
  QCOMPARE(PersonImporter::importFile(db, sheet).imported, 3);
  QCOMPARE(everyCount(db), everyCountFromTheRows(db));

  Sql::exec(db, QStringLiteral("UPDATE t_person SET 所在区 = ? WHERE 所在区 = ?"),
            {QStringLiteral("和平区"), QStringLiteral("沈河区")});
  Sql::exec(db, QStringLiteral("UPDATE t_person SET 登记时间 = ? WHERE 所在区 = ?"),
            {QDate(2024, 2, 1), QStringLiteral("和平区")});
  Sql::exec(db, QStringLiteral("DELETE FROM t_favour WHERE 人员编号 = ?"),
            {QStringLiteral("id10")});
  Sql::exec(db, QStringLiteral("UPDATE t_favour SET 人员编号 = ? WHERE 人员编号 = ?"),
            {QStringLiteral("ID13"), QStringLiteral("ID9")});
  QCOMPARE(everyCount(db), everyCountFromTheRows(db));
}

// A register made before the counts has them made when opened for writing; opened read-only
// it is counted from its rows.
void StatisticsQueryTest::anOlderRegisterGetsTheCountsWhenOpenedForWriting() {
  TestDatabase database;
  StatisticsFixture::fill(database.db(), true);
  const QStringList expected = everyCountFromTheRows(database.db());
  StatisticsCounts::drop(database.db());
  {
    const QSqlDatabase reader =
        Database::open(database.location(), QStringLiteral("reader"), Database::Missing::Refuse,
                       Database::Access::ReadOnly);
    QVERIFY(!StatisticsCounts::available(reader));
    QCOMPARE(everyCount(reader), expected);
  }
  Database::close(QStringLiteral("reader"));
  {
    const QSqlDatabase writer = database.openSecond(QStringLiteral("writer"));
    QVERIFY(StatisticsCounts::available(writer));
    QCOMPARE(everyCount(writer), expected);
  }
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

QTEST_GUILESS_MAIN(StatisticsQueryTest)
#include "tst_statisticsquery.moc"
