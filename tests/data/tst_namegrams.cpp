#include <QSqlQuery>
#include <QtTest>

#include "data/NameGramWriter.h"
#include "data/NameGrams.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "support/TestDatabase.h"

namespace {

using Entries = QList<std::pair<QString, int>>;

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
  while (query.next()) entries.append({query.value(0).toString(), query.value(1).toInt()});
  return sorted(entries);
}

Entries expected(const QSqlDatabase& db) {
  QSqlQuery query = Sql::exec(db, QStringLiteral("select 编号, 人员姓名 from t_person"));
  Entries entries;
  while (query.next())
    for (const QString& gram : NameGrams::of(query.value(1).toString()))
      entries.append({gram, query.value(0).toInt()});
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

QTEST_GUILESS_MAIN(NameGramsTest)
#include "tst_namegrams.moc"
