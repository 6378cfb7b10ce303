#include <QtTest>

#include "data/KeysetTableModel.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "support/TestDatabase.h"

class KeysetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void rowsComeInKeyOrderFromAnyStart_data();
  void rowsComeInKeyOrderFromAnyStart();
  void filterValuesAreBound();
  void datesFlagsAndNullsDisplay();
  void refreshSeesChanges();

 private:
  static void fill(const QSqlDatabase& db, int count, int step = 3);
  static QVector<KeysetTableModel::Column> columns();
};

void KeysetTest::fill(const QSqlDatabase& db, int count, int step) {
  Transaction transaction(db);
  QSqlQuery insert = Sql::prepare(
      db, QStringLiteral("insert into t_person(编号, 人员姓名, 是否办理) values(?, ?, ?)"));
  // Keys with gaps, so row numbers and keys differ.
  for (int i = 1; i <= count; ++i)
    Sql::run(insert, {i * step, QStringLiteral("人%1").arg(i), i % 2 == 0});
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

QTEST_GUILESS_MAIN(KeysetTest)
#include "tst_keyset.moc"
