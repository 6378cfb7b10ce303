#include <QtTest>

#include "data/Database.h"
#include "data/KeyBlocks.h"
#include "data/KeysetTableModel.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"

class KeysetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void rowsComeInKeyOrderFromAnyStart_data();
  void rowsComeInKeyOrderFromAnyStart();
  void filterValuesAreBound();
  void datesFlagsAndNullsDisplay();
  void refreshSeesChanges();
  void jumpsShowTheRowsOfAPlainRead_data();
  void jumpsShowTheRowsOfAPlainRead();
  void rowCountIsKeptUnderEveryWriter();
  void olderDatabaseGetsItsCountsWhenOpenedForWriting();
  void desksWriteWhileAnImportIsOpen();
  void searchOfALargeTableShowsItsFirstRowsAtOnce();
  void searchOfLaterDaysShowsItsFirstRowsAtOnce();

 private:
  static void fill(const QSqlDatabase& db, int count, int step = 3);
  static QDate firstDay() { return {2006, 1, 1}; }
  // Large tables made small, so that filling them takes a moment.
  static constexpr int kProbeKeys = 2000;
  static QVector<KeysetTableModel::Column> columns();
  static void compareWithPlainRead(const QSqlDatabase& db, KeysetTableModel& model);
  static void compareCountsWithTable(const QSqlDatabase& db);
};

void KeysetTest::fill(const QSqlDatabase& db, int count, int step) {
  Transaction transaction(db);
  QSqlQuery insert = Sql::prepare(
      db, QStringLiteral(
              "insert into t_person(编号, 人员姓名, 是否办理, 登记时间) values(?, ?, ?, ?)"));
  // Keys with gaps, so row numbers and keys differ; ten persons registered a day, in key order.
  for (int i = 1; i <= count; ++i)
    Sql::run(insert,
             {i * step, QStringLiteral("人%1").arg(i), i % 2 == 0, firstDay().addDays(i / 10)});
  transaction.commit();
}

QVector<KeysetTableModel::Column> KeysetTest::columns() {
  return {
      {QStringLiteral("编号"), QStringLiteral("编号")},
      {QStringLiteral("人员姓名"), QStringLiteral("人员姓名")},
      {QStringLiteral("是否办理"), QStringLiteral("是否办理"), KeysetTableModel::Display::YesNo}};
}

void KeysetTest::rowsComeInKeyOrderFromAnyStart_data() {
  QTest::addColumn<QList<int>>("visits");
  QTest::addColumn<int>("step");
  QTest::addColumn<QString>("where");
  const QList<int> topDown{0, 199, 200, 201, 450, 999};
  const QList<int> lastFirst{999, 998, 800, 799, 0};
  const QList<int> middle{500, 10, 733, 401, 399, 600};
  QList<int> everyPage;
  for (int r = 0; r < 1000; r += 37) everyPage << r;
  for (int r = 999; r >= 0; r -= 41) everyPage << r;
  const QList<std::pair<const char*, QList<int>>> walks = {{"top down", topDown},
                                                           {"last first", lastFirst},
                                                           {"middle jumps", middle},
                                                           {"every page, evicting", everyPage}};
  for (const auto& [name, visits] : walks) {
    QTest::addRow("%s, keys with gaps", name) << visits << 3 << QString();
    QTest::addRow("%s, keys without gaps", name) << visits << 1 << QString();
    QTest::addRow("%s, under a condition", name) << visits << 3 << QStringLiteral("编号 > 0");
  }
}

void KeysetTest::rowsComeInKeyOrderFromAnyStart() {
  QFETCH(QList<int>, visits);
  QFETCH(int, step);
  QFETCH(QString, where);
  TestDatabase test;
  fill(test.db(), 1000, step);
  KeysetTableModel model;
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(), where);
  model.refresh();
  QCOMPARE(model.rowCount(), 1000);
  for (int row : visits) {
    QCOMPARE(model.keyAt(row).toInt(), (row + 1) * step);
    QCOMPARE(model.data(model.index(row, 1)).toString(), QStringLiteral("人%1").arg(row + 1));
  }
  QVERIFY(!model.keyAt(1000).isValid());
  QVERIFY(!model.keyAt(-1).isValid());
}

void KeysetTest::filterValuesAreBound() {
  TestDatabase test;
  fill(test.db(), 30);
  Sql::exec(test.db(), QStringLiteral("insert into t_person(人员姓名) values(?)"),
            {QStringLiteral("O'Brien")});
  KeysetTableModel model;
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(),
                  QStringLiteral("人员姓名 = ?"), {QStringLiteral("o'brien")});
  model.refresh();
  QCOMPARE(model.rowCount(), 1);
  QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("O'Brien"));
}

void KeysetTest::datesFlagsAndNullsDisplay() {
  TestDatabase test;
  Sql::exec(test.db(),
            QStringLiteral("insert into t_person(人员姓名, 出生年月, 是否办理) values(?, ?, ?)"),
            {QVariant(QMetaType::fromType<QString>()), QDate(2006, 12, 1), true});
  KeysetTableModel model;
  model.setSource(
      QStringLiteral("T_PERSON"), QStringLiteral("编号"),
      {{QStringLiteral("人员姓名"), QStringLiteral("人员姓名")},
       {QStringLiteral("出生年月"), QStringLiteral("出生年月"), KeysetTableModel::Display::Date},
       {QStringLiteral("是否办理"), QStringLiteral("是否办理"), KeysetTableModel::Display::Flag},
       {QStringLiteral("是否办理"), QStringLiteral("是否办理"), KeysetTableModel::Display::YesNo}});
  model.refresh();
  QCOMPARE(model.data(model.index(0, 0)).toString(), QString());
  QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("2006-12-1"));
  QCOMPARE(model.data(model.index(0, 2), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("是"));
  QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("出生年月"));
  QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
}

void KeysetTest::refreshSeesChanges() {
  TestDatabase test;
  fill(test.db(), 5);
  KeysetTableModel model;
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns());
  model.refresh();
  QCOMPARE(model.keyAt(0).toInt(), 3);
  Sql::exec(test.db(), QStringLiteral("delete from t_person where 编号 = ?"), {3});
  model.refresh();
  QCOMPARE(model.rowCount(), 4);
  QCOMPARE(model.keyAt(0).toInt(), 6);
}

// Every row a jump can land on, in an order that never reads a neighbouring page first,
// against the same row read by offset.
void KeysetTest::compareWithPlainRead(const QSqlDatabase& db, KeysetTableModel& model) {
  const int count = Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_person")).toInt();
  QCOMPARE(model.rowCount(), count);
  QList<int> rows{count - 1, 0, count / 2, 1023, 1024, 2047, 2048, 199, 2500, 3999, count - 201};
  for (int row = 5; row < count; row += 613) rows << row;
  for (int row : rows) {
    if (row < 0 || row >= count) continue;
    KeysetTableModel fresh;
    fresh.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns());
    fresh.refresh();
    QSqlQuery plain = Sql::exec(
        db, QStringLiteral("SELECT 编号, 人员姓名 FROM t_person ORDER BY 编号 LIMIT 1 OFFSET ?"),
        {row});
    QVERIFY(plain.next());
    QCOMPARE(fresh.keyAt(row).toLongLong(), plain.value(0).toLongLong());
    QCOMPARE(fresh.data(fresh.index(row, 1)).toString(), plain.value(1).toString());
    QCOMPARE(model.keyAt(row).toLongLong(), plain.value(0).toLongLong());
  }
}

void KeysetTest::jumpsShowTheRowsOfAPlainRead_data() {
  QTest::addColumn<QString>("deleted");
  const QList<std::pair<const char*, QString>> gaps = {
      {"no gaps", QStringLiteral("编号 < 0")},
      {"one deleted", QStringLiteral("编号 = 2500")},
      {"a whole run of keys deleted", QStringLiteral("编号 BETWEEN 1024 AND 2047")},
      {"every seventh deleted", QStringLiteral("编号 % 7 = 0")},
      {"the first and the last deleted", QStringLiteral("编号 IN (1, 5000)")},
  };
  for (const auto& [name, where] : gaps) QTest::addRow("%s", name) << where;
}

void KeysetTest::jumpsShowTheRowsOfAPlainRead() {
  QFETCH(QString, deleted);
  TestDatabase test;
  fill(test.db(), 5000, 1);
  KeysetTableModel model;
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns());
  model.refresh();
  QCOMPARE(model.keyAt(4999).toInt(), 5000);
  // Another desk writes; the grid sees it at its next refresh.
  const QSqlDatabase writer = test.openSecond(QStringLiteral("desk2"));
  Sql::exec(writer, QStringLiteral("DELETE FROM t_person WHERE ") + deleted);
  // Persons added after the deletes: one right after the last, one far off.
  Sql::exec(writer, QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES (?, ?), (?, ?)"),
            {5001, QStringLiteral("新人"), 70000, QStringLiteral("远号")});
  model.refresh();
  compareWithPlainRead(test.db(), model);
}

void KeysetTest::compareCountsWithTable(const QSqlDatabase& db) {
  const auto pairs = [&](const QString& sql) {
    QList<std::pair<qint64, qint64>> result;
    QSqlQuery query = Sql::exec(db, sql);
    while (query.next()) result.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
    return result;
  };
  QCOMPARE(
      pairs(QStringLiteral("SELECT 块, sum(行数) FROM t_person_block GROUP BY 块 HAVING sum(行数) "
                           "<> 0 ORDER BY 块")),
      pairs(QStringLiteral("SELECT 编号 >> 10, count(*) FROM t_person GROUP BY 1 ORDER BY 1")));
}

void KeysetTest::rowCountIsKeptUnderEveryWriter() {
  TestDatabase test;
  const QSqlDatabase desk2 = test.openSecond(QStringLiteral("desk2"));
  fill(test.db(), 3000, 1);
  // One statement writing many rows, keys far apart and negative ones among them.
  Sql::exec(desk2, QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 登记时间) SELECT 编号 + "
                                  "100000, 人员姓名, 登记时间 FROM t_person WHERE 编号 % 3 = 0"));
  Sql::exec(desk2, QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES (?, ?), (?, ?)"),
            {-5, QStringLiteral("负"), -2000, QStringLiteral("更负")});
  Sql::exec(test.db(), QStringLiteral("DELETE FROM t_person WHERE 编号 BETWEEN ? AND ?"),
            {500, 1500});
  // A key changed moves the person to another run; a name changed moves nothing.
  Sql::exec(desk2, QStringLiteral("UPDATE t_person SET 编号 = ? WHERE 编号 = ?"), {900000, 2000});
  Sql::exec(desk2, QStringLiteral("UPDATE t_person SET 人员姓名 = ? WHERE 编号 = ?"),
            {QStringLiteral("改名"), 2001});
  // A day changed widens its run's days, on both sides; a key and day changed at once.
  Sql::exec(desk2, QStringLiteral("UPDATE t_person SET 登记时间 = ? WHERE 编号 IN (?, ?)"),
            {QDate(1999, 5, 5), 2002, 100003});
  Sql::exec(desk2, QStringLiteral("UPDATE t_person SET 登记时间 = ? WHERE 编号 = ?"),
            {QDate(2030, 5, 5), 2003});
  Sql::exec(desk2, QStringLiteral("UPDATE t_person SET 编号 = ?, 登记时间 = ? WHERE 编号 = ?"),
            {50000, QDate(2031, 1, 1), 2004});
  {
    // A transaction rolled back leaves the counts as they were.
    Transaction transaction(desk2);
    Sql::exec(desk2, QStringLiteral("DELETE FROM t_person WHERE 编号 > ?"), {2500});
  }
  compareCountsWithTable(test.db());
  QCOMPARE(test.runsMissingDays(), 0);
  KeysetTableModel model;
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns());
  model.refresh();
  compareWithPlainRead(test.db(), model);
}

void KeysetTest::olderDatabaseGetsItsCountsWhenOpenedForWriting() {
  TestDatabase test;
  fill(test.db(), 2000, 1);
  // A database from before the counts, written to meanwhile.
  KeyBlocks::drop(test.db());
  Sql::exec(test.db(), QStringLiteral("DELETE FROM t_person WHERE 编号 % 5 = 0"));
  Sql::exec(test.db(), QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES (?, ?)"),
            {2001, QStringLiteral("新人")});
  {
    // Opened read-only it is left as it is; the grid counts the rows itself.
    const QSqlDatabase reader =
        Database::open(test.location(), QStringLiteral("reader"), Database::Missing::Refuse,
                       Database::Access::ReadOnly);
    QVERIFY(KeyBlocks::countsFor(reader, QStringLiteral("t_person")).isEmpty());
    KeysetTableModel model;
    model.setDatabase(reader);
    model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns());
    model.refresh();
    QCOMPARE(model.rowCount(), 1601);
    QCOMPARE(model.keyAt(1599).toInt(), 1999);
  }
  Database::close(QStringLiteral("reader"));
  const QSqlDatabase writer = test.openSecond(QStringLiteral("writer"));
  QCOMPARE(KeyBlocks::countsFor(writer, QStringLiteral("t_person")),
           QStringLiteral("t_person_block"));
  compareCountsWithTable(test.db());
  QCOMPARE(test.runsMissingDays(), 0);
  KeysetTableModel model;
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns());
  model.refresh();
  compareWithPlainRead(test.db(), model);
}

void KeysetTest::desksWriteWhileAnImportIsOpen() {
  if (!TestDatabase::usingPostgres()) QSKIP("a SQLite file takes one writer at a time");
  TestDatabase test;
  fill(test.db(), 2000, 1);
  const QSqlDatabase desk2 = test.openSecond(QStringLiteral("desk2"));
  // A desk kept waiting fails here instead of hanging the test.
  Sql::exec(desk2, QStringLiteral("SET lock_timeout = '5s'"));
  {
    // The import's rows share a run of keys with the desk's.
    Transaction import(test.db());
    Sql::exec(test.db(), QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES (?, ?)"),
              {2001, QStringLiteral("导入")});
    Sql::exec(desk2, QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES (?, ?)"),
              {2002, QStringLiteral("新人")});
    Sql::exec(desk2, QStringLiteral("DELETE FROM t_person WHERE 编号 = ?"), {1500});
    import.commit();
  }
  {
    // Many small writes, then a desk opening the database while a write is still open.
    Transaction many(desk2);
    for (int key = 1; key <= 1100; ++key)
      Sql::exec(desk2, QStringLiteral("DELETE FROM t_person WHERE 编号 = ?"), {key});
    many.commit();
    Transaction open(test.db());
    Sql::exec(test.db(), QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES (?, ?)"),
              {3000, QStringLiteral("未完")});
    const QSqlDatabase desk3 = test.openSecond(QStringLiteral("desk3"));
    QVERIFY(Sql::scalar(desk3, QStringLiteral("SELECT count(*) FROM t_person_block")).toInt() <
            100);
    open.commit();
  }
  compareCountsWithTable(test.db());
  QCOMPARE(test.runsMissingDays(), 0);
  KeysetTableModel model;
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns());
  model.refresh();
  compareWithPlainRead(test.db(), model);
}

void KeysetTest::searchOfALargeTableShowsItsFirstRowsAtOnce() {
  TestDatabase test;
  const int persons = kProbeKeys + 500;
  fill(test.db(), persons, 1);
  const QString issued = QStringLiteral("是否办理 = ?");
  QList<qint64> expected;
  QSqlQuery plain = Sql::exec(
      test.db(), QStringLiteral("SELECT 编号 FROM t_person WHERE 是否办理 = ? ORDER BY 编号"),
      {true});
  while (plain.next()) expected << plain.value(0).toLongLong();
  QCOMPARE(expected.size(), persons / 2);

  KeysetTableModel model;
  model.setProbeKeys(kProbeKeys);
  model.setPatience(std::chrono::milliseconds(0));  // as if the read took long
  QSignalSpy completed(&model, &KeysetTableModel::completed);
  QSignalSpy added(&model, &QAbstractItemModel::rowsInserted);
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(), issued, {true});
  model.refresh();
  // The matches among the first keys are there at once, in order, with their rows.
  QVERIFY(!model.complete());
  QCOMPARE(model.rowCount(), kProbeKeys / 2);
  QCOMPARE(model.keyAt(0).toLongLong(), 2);
  QCOMPARE(model.data(model.index(model.rowCount() - 1, 1)).toString(),
           QStringLiteral("人%1").arg(kProbeKeys));
  // A second search before the first is complete: the first one's later keys are dropped.
  model.refresh();
  QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, Patience::kHangMilliseconds);
  QVERIFY(model.complete());
  QCOMPARE(completed.first().first().toString(), QString());
  QCOMPARE(added.size(), 1);
  QCOMPARE(model.rowCount(), expected.size());
  for (int row = 0; row < model.rowCount(); row += 997)
    QCOMPARE(model.keyAt(row).toLongLong(), expected.at(row));
  QCOMPARE(model.keyAt(model.rowCount() - 1).toLongLong(), expected.last());
  QCOMPARE(model.data(model.index(model.rowCount() - 1, 1)).toString(),
           QStringLiteral("人%1").arg(expected.last()));

  // A new condition while the later keys are read: nothing of the old one arrives.
  model.refresh();
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(),
                  QStringLiteral("编号 <= ?"), {10});
  model.refresh();
  QTRY_VERIFY_WITH_TIMEOUT(model.complete(), Patience::kHangMilliseconds);
  QTest::qWait(200);
  QVERIFY(completed.size() <= 2);  // this one's own, unless it ended at once
  QCOMPARE(added.size(), 1);
  QCOMPARE(model.rowCount(), 10);
  QCOMPARE(model.keyAt(9).toLongLong(), 10);

  // A read that ends in time is shown whole at once.
  model.setPatience(std::chrono::seconds(30));
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(), issued, {true});
  model.refresh();
  QVERIFY(model.complete());
  QCOMPARE(model.rowCount(), expected.size());
}

// A register whose keys follow the days, as a clerk's does: the persons of the last days lie
// beyond the first keys, and their first rows come at once all the same.
void KeysetTest::searchOfLaterDaysShowsItsFirstRowsAtOnce() {
  TestDatabase test;
  const int persons = kProbeKeys * 2 + 500;
  fill(test.db(), persons, 1);
  const QDate from = firstDay().addDays(kProbeKeys / 10);
  const QDate to = firstDay().addDays(persons / 10);
  // An early person moved into those days: its run of keys now holds one of them.
  Sql::exec(test.db(), QStringLiteral("UPDATE t_person SET 登记时间 = ? WHERE 编号 = ?"), {to, 6});
  const QString where = QStringLiteral("是否办理 = ? AND 登记时间 >= ? AND 登记时间 <= ?");
  const QVariantList values{true, from, to};
  QList<qint64> expected;
  QSqlQuery plain = Sql::exec(
      test.db(), QStringLiteral("SELECT 编号 FROM t_person WHERE %1 ORDER BY 编号").arg(where),
      values);
  while (plain.next()) expected << plain.value(0).toLongLong();
  QCOMPARE(expected.first(), 6);
  QCOMPARE(expected.at(1), kProbeKeys);

  KeysetTableModel model;
  model.setProbeKeys(kProbeKeys);
  model.setPatience(std::chrono::milliseconds(0));
  QSignalSpy completed(&model, &KeysetTableModel::completed);
  QSignalSpy added(&model, &QAbstractItemModel::rowsInserted);
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(), where, values);
  model.setRegisteredWithin(from, to);
  model.refresh();
  QVERIFY(!model.complete());
  QVERIFY(model.rowCount() > 10);
  QVERIFY(model.rowCount() < expected.size());
  for (int row = 0; row < model.rowCount(); ++row)
    QCOMPARE(model.keyAt(row).toLongLong(), expected.at(row));
  // The rest follow the first part.
  QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, Patience::kHangMilliseconds);
  QCOMPARE(added.size(), 1);
  QCOMPARE(model.rowCount(), expected.size());
  QCOMPARE(model.keyAt(model.rowCount() - 1).toLongLong(), expected.last());

  // Days no one was registered on: nothing at once, and nothing after.
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(), where,
                  {true, QDate(2050, 1, 1), QDate(2050, 2, 1)});
  model.setRegisteredWithin(QDate(2050, 1, 1), QDate(2050, 2, 1));
  model.refresh();
  QCOMPARE(model.rowCount(), 0);
  QTRY_VERIFY_WITH_TIMEOUT(model.complete(), Patience::kHangMilliseconds);
  QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(KeysetTest)
#include "tst_keyset.moc"
