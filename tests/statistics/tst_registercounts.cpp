#include <QtTest>

#include <atomic>
#include <thread>

#include "data/Database.h"
#include "data/RegisterCounts.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "desks/OtherDesk.h"
#include "desks/PausedImport.h"
#include "import/Fixtures.h"
#include "import/PersonImporter.h"
#include "issuing/CertificateIssuer.h"
#include "statistics/StatisticsFixture.h"
#include "statistics/StatisticsQuery.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"

// The counts the database keeps give the statistics the register itself gives, whatever was
// written and however the range falls on the months.
class RegisterCountsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void countsFollowEveryWrite_data();
  void countsFollowEveryWrite();
  void importedPersonsAreCounted();
  void importedAgesAtTheBandEdgesAreCounted();
  void issuesAreCounted();
  void aCertificateRecordedDuringAnImportCountsItsImportedPerson();
  void desksIssuingToOneNumberAtOnceCountItsHolderOnce();
  void aChangeOfCertificatesAsAnImportEndsCountsOnce_data();
  void aChangeOfCertificatesAsAnImportEndsCountsOnce();
  void aDeskIssuingThroughoutAnImport_data();
  void aDeskIssuingThroughoutAnImport();
};

namespace {

// Every grouping over ranges that take whole months, parts of months or none, on days in
// whose month of the year some persons were born and others.
void compareWithRegister(const QSqlDatabase& db) {
  const QDate open;
  const QList<std::pair<QDate, QDate>> ranges = {
      {open, open},
      {QDate(2024, 1, 5), QDate(2024, 2, 29)},
      {QDate(2024, 1, 1), QDate(2024, 3, 31)},
      {QDate(2024, 2, 10), QDate(2024, 2, 10)},
      {QDate(2024, 1, 15), open},
      {open, QDate(2024, 2, 15)},
      {QDate(2023, 12, 1), QDate(2024, 12, 31)},
  };
  // On the last day, one person's birth day is half a year ahead.
  for (const QDate& today :
       {StatisticsFixture::kToday, QDate(2025, 1, 1), QDate(2024, 12, 31), QDate(2029, 6, 15)})
    for (Grouping grouping : Groupings::all())
      for (const auto& [from, to] : ranges) {
        const QStringList counted =
            StatisticsFixture::lines(StatisticsQuery(db).count(grouping, from, to, today));
        const QStringList read =
            StatisticsFixture::lines(StatisticsQuery(db, StatisticsQuery::Source::Register)
                                         .count(grouping, from, to, today));
        if (counted != read)
          qWarning() << Groupings::key(grouping) << from << to << today << counted << read;
        QCOMPARE(counted, read);
      }
}

// The kept counts, one line a key with any count.
QStringList keptCounts(const QSqlDatabase& db) {
  QStringList lines;
  QSqlQuery rows = Sql::exec(db, QStringLiteral("SELECT 类, 月份, 值, sum(人数), sum(次数) FROM "
                                                "t_person_count GROUP BY 1, 2, 3 HAVING sum(人数) "
                                                "<> 0 OR sum(次数) <> 0 ORDER BY 1, 2, 3"));
  while (rows.next())
    lines << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString(),
                      rows.value(3).toString(), rows.value(4).toString());
  return lines;
}

// Every grouping's answer over the whole register against the register counted by SQL written
// here, apart from the program's statements: "label persons certificates" per group.
void compareWithSql(const QSqlDatabase& db) {
  const QString pairs =
      QStringLiteral("FROM t_person p JOIN t_favour f ON lower(f.人员编号) = lower(p.证件号码)");
  QStringList expected;
  QSqlQuery types = Sql::exec(
      db, QStringLiteral("SELECT t.类型名称, (SELECT count(DISTINCT p.编号) %1 WHERE f.类型编号 = "
                         "t.编号), (SELECT count(*) %1 WHERE f.类型编号 = t.编号) FROM t_type t "
                         "ORDER BY t.编号")
              .arg(pairs));
  while (types.next())
    expected << QStringLiteral("%1 %2 %3")
                    .arg(types.value(0).toString(), types.value(1).toString(),
                         types.value(2).toString());
  const qint64 persons =
      Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_person")).toLongLong();
  const qint64 holders =
      Sql::scalar(db, QStringLiteral("SELECT count(DISTINCT p.编号) ") + pairs).toLongLong();
  const qint64 certificates =
      Sql::scalar(db, QStringLiteral("SELECT count(*) ") + pairs).toLongLong();
  expected << QStringLiteral("%1 %2 0").arg(StatisticsQuery::notIssued()).arg(persons - holders)
           << QStringLiteral("合计 %1 %2").arg(persons).arg(certificates);
  QCOMPARE(StatisticsFixture::lines(StatisticsQuery(db).count(Grouping::CertificateType)),
           expected);
  compareWithRegister(db);
  QVERIFY(!RegisterCounts::firstDifference(db));
}

// A moment of issue as each engine keeps it (see StatisticsFixture).
QVariant moment(const QSqlDatabase& db, const QDateTime& time) {
  if (Database::isPostgres(db)) return time;
  return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Persons 1..600 carrying N1..N600 held type 一 and were deleted, their certificates kept; the
// same numbers are imported again as persons 1001..1600.
void holdersDeleted(const QSqlDatabase& db) {
  Sql::exec(db, QStringLiteral("INSERT INTO t_type(编号, 类型名称, 类型简介) VALUES (1, '一', ''), "
                               "(2, '二', '')"));
  Transaction transaction(db);
  for (int i = 1; i <= 600; ++i) {
    const QString number = QStringLiteral("N%1").arg(i);
    Sql::exec(db,
              QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 登记时间, 证件号码) VALUES (?, "
                             "'旧', ?, ?)"),
              {i, QDate(2024, 1, 10), number});
    Sql::exec(db,
              QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号, 办理时间) VALUES (?, 1, ?)"),
              {number, moment(db, QDateTime(QDate(2024, 1, 11), QTime(10, 0)))});
  }
  transaction.commit();
  Sql::exec(db, QStringLiteral("DELETE FROM t_person"));
}

}  // namespace

void RegisterCountsTest::countsFollowEveryWrite_data() {
  QTest::addColumn<QStringList>("statements");
  QTest::newRow("as filled") << QStringList{};
  QTest::newRow("every counted column of a person edited") << QStringList{
      "UPDATE t_person SET 所在区 = ' 沈河区', 人员性别 = '女', 人员职称 = '技师', "
      "人员年龄 = '', 出生年月 = '1994-06-20', 是否办理 = false, 登记时间 = "
      "'2024-03-05' WHERE 证件号码 = 'ID1'"};
  QTest::newRow("a person given a number holding certificates")
      << QStringList{"UPDATE t_person SET 证件号码 = 'id4' WHERE 证件号码 = 'ID3'"};
  QTest::newRow("a person's key changed")
      << QStringList{"UPDATE t_person SET 编号 = 100 WHERE 证件号码 = 'ID1'"};
  QTest::newRow("a person deleted") << QStringList{"DELETE FROM t_person WHERE 证件号码 = 'ID1'"};
  QTest::newRow("a certificate to a number two persons share") << QStringList{
      "INSERT INTO t_person(人员姓名, 所在区, 登记时间, 证件号码, 出生年月) VALUES "
      "('同号', '和平区', '2024-02-01', 'Id1', '1984-06-15')",
      "INSERT INTO t_favour(人员编号, 类型编号, 办理时间) VALUES ('ID1', 3, "
      "'2024-02-05 10:00:00')"};
  QTest::newRow("a certificate revoked")
      << QStringList{"DELETE FROM t_favour WHERE 人员编号 = 'ID1' AND 类型编号 = 1"};
  QTest::newRow("a certificate moved to another number and month") << QStringList{
      "UPDATE t_favour SET 人员编号 = 'ID6', 办理时间 = '2024-05-01 08:00:00' "
      "WHERE 人员编号 = 'ID4'"};
  QTest::newRow("certificates to everyone at once") << QStringList{
      "INSERT INTO t_favour(人员编号, 类型编号, 办理时间) SELECT 证件号码, 3, "
      "'2024-04-01 09:00:00' FROM t_person"};
  QTest::newRow("persons deleted at once")
      << QStringList{"DELETE FROM t_person WHERE 登记时间 < '2024-02-15'"};
  QTest::newRow("every certificate revoked") << QStringList{"DELETE FROM t_favour"};
}

void RegisterCountsTest::countsFollowEveryWrite() {
  QFETCH(QStringList, statements);
  TestDatabase database;
  const QSqlDatabase db = database.db();
  StatisticsFixture::fill(db, true);
  StatisticsFixture::addAgesAtBandEdges(db);
  QVERIFY(RegisterCounts::kept(db));
  for (const QString& statement : statements) Sql::exec(db, statement);
  compareWithRegister(db);
  // Counted anew from the register, as a register made before the counts is brought up to
  // date: the same counts.
  const QStringList kept = keptCounts(db);
  RegisterCounts::drop(db);
  QVERIFY(!RegisterCounts::kept(db));
  QVERIFY(RegisterCounts::ensure(db));
  QCOMPARE(keptCounts(db), kept);
}

// An import counts its persons itself, except one whose number holds a certificate already.
void RegisterCountsTest::importedPersonsAreCounted() {
  TestDatabase database;
  const QSqlDatabase db = database.db();
  const QString workbook = Fixtures::path(QStringLiteral("many-writeexcel.xls"));
  QVERIFY(PersonImporter::importFile(db, workbook).imported > 0);
  const QString number =
      Sql::scalar(db, QStringLiteral("SELECT 证件号码 FROM t_person WHERE 证件号码 <> '' ORDER BY "
                                     "编号 LIMIT 1"))
          .toString();
  Sql::exec(db, QStringLiteral("DELETE FROM t_person"));
  Sql::exec(db,
            QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号, 办理时间) VALUES (?, 1, "
                           "'2024-01-02 10:00:00')"),
            {number.toLower()});
  QVERIFY(PersonImporter::importFile(db, workbook).imported > 0);
  QVERIFY(RegisterCounts::kept(db));
  compareWithRegister(db);
  const QStringList kept = keptCounts(db);
  QVERIFY(kept.join(u'\n').contains(QStringLiteral("H ")));
  RegisterCounts::drop(db);
  QVERIFY(RegisterCounts::ensure(db));
  QCOMPARE(keptCounts(db), kept);
}

// Typed ages on either side of each band's first age, as an import counts them itself.
void RegisterCountsTest::importedAgesAtTheBandEdgesAreCounted() {
  TestDatabase database;
  const QSqlDatabase db = database.db();
  static constexpr int kAge = 3, kRegistered = 15;  // D, P
  QList<SheetRow> rows;
  for (const char* age : {"29", "30", "39", "40", "49", "50", " 50 ", "100"}) {
    SheetRow row;
    row.index = int(rows.size()) + 1;
    row.cells.resize(kRegistered + 1);
    row.cells[0] = {SheetCell::Kind::Number, QString::number(row.index), {}};
    row.cells[1] = {SheetCell::Kind::Text, QStringLiteral("导入"), {}};
    row.cells[kAge] = {SheetCell::Kind::Text, QString::fromUtf8(age), {}};
    row.cells[kRegistered] = {SheetCell::Kind::Date, QStringLiteral("2024-2-1"), QDate(2024, 2, 1)};
    rows << row;
  }
  QCOMPARE(PersonImporter::importRows(db, rows).imported, 8);
  compareWithRegister(db);
}

// An issue as the issuing window makes it: the certificate, and the person marked as issued.
void RegisterCountsTest::issuesAreCounted() {
  TestDatabase database;
  const QSqlDatabase db = database.db();
  StatisticsFixture::fill(db, true);
  const CertificateIssuer issuer(db);
  for (const auto& [number, type] : {std::pair{"ID3", "再就业优惠证"},
                                     {"ID5", "创业证"},
                                     {"ID5", "再就业优惠证"},
                                     {"ID6", "创业证"}}) {
    const auto person = issuer.lookUp(QString::fromUtf8(number));
    QVERIFY(person);
    QCOMPARE(issuer.issue(person->id, person->idNumber, QString::fromUtf8(type)),
             CertificateIssuer::Outcome::Issued);
  }
  compareWithRegister(db);
}

// Another desk records a certificate for a number that a person of a running import carries:
// the certificate counts for that person too once the import is committed.
void RegisterCountsTest::aCertificateRecordedDuringAnImportCountsItsImportedPerson() {
  if (!TestDatabase::usingPostgres()) QSKIP("no other desk writes while SQLite imports");
  TestDatabase database;
  const QSqlDatabase db = database.db();
  Sql::exec(db,
            QStringLiteral("INSERT INTO t_person(人员姓名, 登记时间, 证件号码) VALUES ('先登记', "
                           "'2024-01-10', 'X0')"));
  // 编号, 人员姓名, 登记时间 (P) and 证件号码 (R): the first of them carries the number as well.
  QList<SheetRow> rows;
  for (int key = 1001; key <= 1600; ++key) {
    SheetRow row;
    row.index = int(rows.size()) + 1;
    row.cells.resize(18);
    row.cells[0] = {SheetCell::Kind::Number, QString::number(key), {}};
    row.cells[1] = {SheetCell::Kind::Text, QStringLiteral("导入"), {}};
    row.cells[15] = {SheetCell::Kind::Date, QStringLiteral("2024-2-1"), QDate(2024, 2, 1)};
    row.cells[17] = {SheetCell::Kind::Text,
                     key == 1001 ? QStringLiteral("x0") : QStringLiteral("N%1").arg(key),
                     {}};
    rows << row;
  }
  bool recorded = false;
  const ImportResult result = PersonImporter::importRows(db, rows, [&](int, int) {
    if (recorded) return;
    recorded = true;
    QSqlDatabase other = database.openSecond(QStringLiteral("other"));
    Sql::exec(other, QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号, 办理时间) VALUES "
                                    "('X0', 1, '2024-02-03 10:00:00')"));
  });
  QVERIFY(recorded);
  QCOMPARE(result.imported, 600);
  compareWithRegister(db);
}

// Two desks issue certificates of two types to one number at the same moment: the person
// holds certificates once, not once for each desk that counted without the other.
void RegisterCountsTest::desksIssuingToOneNumberAtOnceCountItsHolderOnce() {
  if (!TestDatabase::usingPostgres()) QSKIP("one writer at a time on SQLite");
  TestDatabase database;
  const QSqlDatabase db = database.db();
  StatisticsFixture::fill(db, true);
  const QString insert = QStringLiteral(
      "INSERT INTO t_favour(人员编号, 类型编号, 办理时间) VALUES ('ID5', ?, '2024-04-01 "
      "10:00:00')");
  {
    Transaction first(db);
    Sql::exec(db, insert, {1});
    std::atomic<int> secondBackend = 0;
    std::atomic<bool> secondDone = false;
    std::thread second([&] {
      {
        QSqlDatabase other = database.openSecond(QStringLiteral("second"));
        secondBackend = Sql::scalar(other, QStringLiteral("SELECT pg_backend_pid()")).toInt();
        Transaction transaction(other);
        Sql::exec(other, insert, {2});
        transaction.commit();
      }
      Database::close(QStringLiteral("second"));
      secondDone = true;
    });
    // The second desk's issue meets this one's uncommitted issue (it waits for it), or has
    // found a way past it; either way both are under way before this one commits.
    auto secondWaitsOrIsDone = [&] {
      return secondDone ||
             (secondBackend > 0 &&
              Sql::scalar(db, QStringLiteral("SELECT pg_backend_pid() = ANY(pg_blocking_pids(?))"),
                          {secondBackend.load()})
                  .toBool());
    };
    QTRY_VERIFY_WITH_TIMEOUT(secondWaitsOrIsDone(), Patience::kHangMilliseconds);
    first.commit();
    second.join();
  }
  QCOMPARE(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_favour WHERE 人员编号 = 'ID5'"))
               .toInt(),
           2);
  compareWithRegister(db);
}

void RegisterCountsTest::aChangeOfCertificatesAsAnImportEndsCountsOnce_data() {
  QTest::addColumn<QString>("statement");
  QTest::newRow("type 二 issued to 300 numbers")
      << "INSERT INTO t_favour(人员编号, 类型编号, 办理时间) SELECT 'N' || k, 2, TIMESTAMP "
         "'2024-02-01 09:00:00' FROM generate_series(1, 300) AS k";
  QTest::newRow("type 一 revoked from 300 numbers")
      << "DELETE FROM t_favour WHERE 类型编号 = 1 AND 人员编号 IN (SELECT 'N' || k FROM "
         "generate_series(1, 300) AS k)";
  QTest::newRow("type 一 changed to 二 and moved a month")
      << "UPDATE t_favour SET 类型编号 = 2, 办理时间 = TIMESTAMP '2024-03-01 09:00:00' WHERE "
         "人员编号 IN ('N1', 'N2', 'N599')";
}

// Another desk changes the certificates of numbers an import's persons carry and commits just
// as the import counts them: every certificate counts for those persons once, whether it was
// committed before the import took its locks or waited for them.
void RegisterCountsTest::aChangeOfCertificatesAsAnImportEndsCountsOnce() {
  QFETCH(QString, statement);
  if (!TestDatabase::usingPostgres()) QSKIP("one writer at a time on SQLite");
  TestDatabase database;
  holdersDeleted(database.db());
  {
    PausedImport import(database.location(), 1001, 1600, PausedImport::Source::Workbook,
                        QStringLiteral("N"));
    QCOMPARE(import.error(), QString());
    // The change is made now, unseen by the import, and committed once the import waits on it.
    OtherDesk other(database.location());
    other.holdChange([&](const QSqlDatabase& db) { Sql::exec(db, statement); }, import.backend());
    import.resume();
    QCOMPARE(import.error(), QString());
    QCOMPARE(import.result().imported, 600);
    QVERIFY(other.finish());
    QCOMPARE(other.error(), QString());
  }
  compareWithSql(database.db());
}

void RegisterCountsTest::aDeskIssuingThroughoutAnImport_data() {
  QTest::addColumn<PausedImport::Source>("source");
  QTest::newRow("stored while read") << PausedImport::Source::Workbook;
  QTest::newRow("from the whole sheet") << PausedImport::Source::WholeSheet;
}

// A desk issues type 二 to the first 300 numbers, one certificate a transaction, while another
// imports the persons carrying them; however the two interleave, the counts are the register's.
void RegisterCountsTest::aDeskIssuingThroughoutAnImport() {
  QFETCH(PausedImport::Source, source);
  TestDatabase database;
  holdersDeleted(database.db());
  ImportResult result;
  const QStringList failures = runAtOnce(
      database.location(),
      {[&](const QSqlDatabase& db) {
         if (source == PausedImport::Source::WholeSheet)
           result = PersonImporter::importRows(db, personRows(1001, 1600, "导入", "N"));
         else
           result = PersonImporter::importWorkbook(db, personCsv(1001, 1600, "导入", "N"),
                                                   QStringLiteral("persons.csv"));
       },
       [&](const QSqlDatabase& db) {
         for (int i = 1; i <= 300; ++i) {
           Transaction transaction(db);
           Sql::exec(db,
                     QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号, 办理时间) VALUES "
                                    "(?, 2, ?)"),
                     {QStringLiteral("N%1").arg(i),
                      moment(db, QDateTime(QDate(2024, 2, 1), QTime(9, 0)).addSecs(i))});
           transaction.commit();
         }
       }});
  QCOMPARE(failures, QStringList{});
  QCOMPARE(result.imported, 600);
  compareWithSql(database.db());
}

QTEST_GUILESS_MAIN(RegisterCountsTest)
#include "tst_registercounts.moc"
