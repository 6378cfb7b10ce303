#include <QSqlQuery>
#include <QtTest>

#include "data/NameGramWriter.h"
#include "data/NameGrams.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "support/LongName.h"
#include "support/TestDatabase.h"

namespace {

using Entries = QList<std::pair<QString, qint64>>;

Entries sorted(Entries entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return entries;
}

// The index as stored, and as the names say it should be.
Entries stored(const QSqlDatabase& db) {
  QSqlQuery query = Sql::exec(db, QStringLiteral("select gram, 编号 from t_person_gram"));
  Entries entries;
  while (query.next()) entries.append({query.value(0).toString(), query.value(1).toLongLong()});
  return sorted(entries);
}

Entries expected(const QSqlDatabase& db) {
  QSqlQuery query = Sql::exec(db, QStringLiteral("select 编号, 人员姓名 from t_person"));
  Entries entries;
  while (query.next())
    for (const QString& gram : NameGrams::of(query.value(1).toString()))
      entries.append({gram, query.value(0).toLongLong()});
  return sorted(entries);
}

void insert(const QSqlDatabase& db, int id, const QVariant& name) {
  Sql::exec(db, QStringLiteral("insert into t_person(编号, 人员姓名) values(?, ?)"), {id, name});
}

}  // namespace

class NameGramsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void gramsCountCharacters_data();
  void gramsCountCharacters();
  void triggersFollowEveryChange();
  void bulkWriterKeepsTheIndexAndPutsTheTriggerBack();
  void rolledBackBulkWriteLeavesTheTrigger();
  void olderDatabaseGetsTheIndexWhenOpened_data();
  void olderDatabaseGetsTheIndexWhenOpened();
  void longNamesKeepTheirIndex_data();
  void longNamesKeepTheirIndex();
  void earlierTriggersAreRenewedWhenOpened();
};

void NameGramsTest::gramsCountCharacters_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("grams");
  QTest::newRow("two characters") << QStringLiteral("张三") << QStringList{};
  QTest::newRow("three") << QStringLiteral("李张四") << QStringList{"李张四"};
  QTest::newRow("four") << QStringLiteral("谢强伟萍") << QStringList{"谢强伟", "强伟萍"};
  QTest::newRow("repeated gram once") << QStringLiteral("王王王王") << QStringList{"王王王"};
  // One character outside the basic plane is two UTF-16 units but one character.
  QTest::newRow("supplementary character")
      << QStringLiteral("𠮷野家") << QStringList{QStringLiteral("𠮷野家")};
  QTest::newRow("latin") << QStringLiteral("Mary") << QStringList{"Mar", "ary"};
}

void NameGramsTest::gramsCountCharacters() {
  QFETCH(QString, name);
  QFETCH(QStringList, grams);
  QCOMPARE(NameGrams::of(name), grams);
}

void NameGramsTest::triggersFollowEveryChange() {
  TestDatabase test;
  const QSqlDatabase db = test.db();
  QVERIFY(NameGrams::available(db));
  insert(db, 1, QStringLiteral("谢强伟萍"));
  insert(db, 2, QStringLiteral("张三"));
  insert(db, 3, QVariant(QMetaType(QMetaType::QString)));
  insert(db, 4, QStringLiteral("𠮷野家子"));
  QCOMPARE(stored(db), expected(db));
  Sql::exec(db, QStringLiteral("update t_person set 人员姓名 = '张三丰' where 编号 = 2"));
  Sql::exec(db, QStringLiteral("update t_person set 人员姓名 = '王五' where 编号 = 1"));
  Sql::exec(db, QStringLiteral("update t_person set 人员姓名 = '李四光' where 编号 = 3"));
  Sql::exec(db, QStringLiteral("update t_person set 编号 = 40 where 编号 = 4"));
  Sql::exec(db, QStringLiteral("update t_person set 人员性别 = '男'"));
  QCOMPARE(stored(db), expected(db));
  QCOMPARE(stored(db).size(), 4);
  Sql::exec(db, QStringLiteral("delete from t_person where 编号 = 40"));
  QCOMPARE(stored(db), (Entries{{"张三丰", 2}, {"李四光", 3}}));
}

void NameGramsTest::bulkWriterKeepsTheIndexAndPutsTheTriggerBack() {
  TestDatabase test;
  const QSqlDatabase db = test.db();
  {
    Transaction transaction(db);
    NameGramWriter grams(db);
    for (const auto& [id, name] : {std::pair{1, "谢强伟萍"}, std::pair{2, "张三"}}) {
      insert(db, id, QString::fromUtf8(name));
      grams.add(id, QString::fromUtf8(name));
    }
    // Enough grams for several statements' worth, and some left over.
    for (int id = 10; id < 160; ++id) {
      const QString name = QStringLiteral("欧阳%1").arg(id);
      insert(db, id, name);
      grams.add(id, name);
    }
    grams.finish();
    transaction.commit();
  }
  QVERIFY(NameGrams::available(db));
  insert(db, 3, QStringLiteral("李张四"));
  QCOMPARE(stored(db), expected(db));
  QVERIFY(stored(db).size() > 2 * 64);
}

void NameGramsTest::rolledBackBulkWriteLeavesTheTrigger() {
  TestDatabase test;
  const QSqlDatabase db = test.db();
  {
    Transaction transaction(db);
    NameGramWriter grams(db);
    insert(db, 1, QStringLiteral("谢强伟萍"));
    grams.add(1, QStringLiteral("谢强伟萍"));
  }
  QVERIFY(NameGrams::available(db));
  insert(db, 2, QStringLiteral("李张四"));
  QCOMPARE(stored(db), (Entries{{"李张四", 2}}));
}

void NameGramsTest::olderDatabaseGetsTheIndexWhenOpened_data() {
  QTest::addColumn<QStringList>("removed");
  QTest::newRow("made before the index")
      << QStringList{"drop table t_person_gram", "drop trigger t_person_gram_insert",
                     "drop trigger t_person_gram_update", "drop trigger t_person_gram_delete"};
  // Without a trigger the index may have missed changes, so it is built again whole.
  QTest::newRow("a trigger lost") << QStringList{"drop trigger t_person_gram_update",
                                                 "update t_person set 人员姓名 = '欧阳明月'"};
}

void NameGramsTest::olderDatabaseGetsTheIndexWhenOpened() {
  QFETCH(QStringList, removed);
  TestDatabase test;
  insert(test.db(), 1, QStringLiteral("谢强伟萍"));
  insert(test.db(), 2, QStringLiteral("Mary"));
  for (const QString& statement : removed) Sql::exec(test.db(), statement);
  QVERIFY(!NameGrams::available(test.db()));
  const QSqlDatabase second = test.openSecond(QStringLiteral("second"));
  QVERIFY(NameGrams::available(second));
  QCOMPARE(stored(second), expected(second));
  QCOMPARE(stored(second).isEmpty(), false);
}

void NameGramsTest::longNamesKeepTheirIndex_data() {
  QTest::addColumn<int>("length");
  QTest::newRow("32,767 characters") << 32767;
  // Two and a half bytes a character in UTF-8.
  QTest::newRow("about a megabyte") << 420000;
}

void NameGramsTest::longNamesKeepTheirIndex() {
  QFETCH(int, length);
  TestDatabase test;
  const QSqlDatabase db = test.db();
  insert(db, 1, QStringLiteral("谢强伟萍"));
  {
    Transaction transaction(db);
    insert(db, 2, longName(length, 1));
    transaction.commit();
  }
  QCOMPARE(stored(db), expected(db));
  {
    Transaction transaction(db);
    Sql::exec(db, QStringLiteral("update t_person set 人员姓名 = ? where 编号 = 2"),
              {longName(length, 2)});
    transaction.commit();
  }
  QCOMPARE(stored(db), expected(db));
  // Built whole when a database without the index is opened.
  NameGrams::drop(db);
  const QSqlDatabase second = test.openSecond(QStringLiteral("second"));
  QVERIFY(NameGrams::available(second));
  QCOMPARE(stored(second), expected(second));
  {
    Transaction transaction(second);
    Sql::exec(second, QStringLiteral("delete from t_person where 编号 = 2"));
    transaction.commit();
  }
  QCOMPARE(stored(second), sorted({{"谢强伟", 1}, {"强伟萍", 1}}));
}

void NameGramsTest::earlierTriggersAreRenewedWhenOpened() {
  TestDatabase test;
  const QSqlDatabase db = test.db();
  // The triggers as earlier versions made them: right, but slow for long names.
  const QString grams = QStringLiteral(
      "WITH RECURSIVE at(n) AS (SELECT 1 WHERE length(%1.人员姓名) >= 3 UNION ALL SELECT n + 1 "
      "FROM at WHERE n + 3 <= length(%1.人员姓名)) SELECT substr(%1.人员姓名, n, 3)");
  const QString insertNew =
      QStringLiteral("INSERT OR IGNORE INTO t_person_gram(gram, 编号) %1, NEW.编号 FROM at;")
          .arg(grams.arg(QStringLiteral("NEW")));
  const QString deleteOld =
      QStringLiteral("DELETE FROM t_person_gram WHERE 编号 = OLD.编号 AND gram IN (%1 FROM at);")
          .arg(grams.arg(QStringLiteral("OLD")));
  const QStringList earlier = {
      QStringLiteral("CREATE TRIGGER t_person_gram_insert AFTER INSERT ON t_person BEGIN %1 END")
          .arg(insertNew),
      QStringLiteral("CREATE TRIGGER t_person_gram_update AFTER UPDATE OF 编号, 人员姓名 ON "
                     "t_person BEGIN %1 %2 END")
          .arg(deleteOld, insertNew),
      QStringLiteral("CREATE TRIGGER t_person_gram_delete AFTER DELETE ON t_person BEGIN %1 END")
          .arg(deleteOld)};
  for (const char* trigger : {"insert", "update", "delete"})
    Sql::exec(db, QStringLiteral("drop trigger t_person_gram_%1").arg(QLatin1String(trigger)));
  for (const QString& statement : earlier) Sql::exec(db, statement);
  insert(db, 1, QStringLiteral("谢强伟萍"));
  insert(db, 2, QStringLiteral("Mary"));

  const QSqlDatabase second = test.openSecond(QStringLiteral("second"));
  QVERIFY(NameGrams::available(second));
  QSqlQuery triggers = Sql::exec(
      second, QStringLiteral("select sql from sqlite_master where type = 'trigger' and name like "
                             "'t_person_gram%' order by name"));
  QStringList present;
  while (triggers.next()) present << triggers.value(0).toString();
  QStringList made = NameGrams::createStatements().mid(1);
  std::sort(made.begin(), made.end());
  QCOMPARE(present, made);
  // The index the earlier triggers kept stays, and the new triggers keep it on.
  QCOMPARE(stored(second), expected(second));
  insert(second, 3, longName(32767, 3));
  Sql::exec(second, QStringLiteral("update t_person set 人员姓名 = 'Maryanne' where 编号 = 2"));
  QCOMPARE(stored(second), expected(second));
}

QTEST_GUILESS_MAIN(NameGramsTest)
#include "tst_namegrams.moc"
