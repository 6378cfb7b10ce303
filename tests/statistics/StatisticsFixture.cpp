/*
 * Fills a test database with a small register whose statistics are known in advance, and turns a
 * statistics table into text lines that tests can compare. fill() inserts persons, certificate
 * types and certificates. Without the issue time, it first removes the kept counts and the 办理时间
 * column, so the certificates are written without their moments. addAgesAtBandEdges() expects a
 * register that fill() made. lines() gives one string per row, then one for the total.
 */
#include "statistics/StatisticsFixture.h"

#include <QDateTime>

#include <QVariant>

#include "data/Database.h"
#include "data/RegisterCounts.h"
#include "data/SqlQuery.h"

namespace StatisticsFixture {

void fill(const QSqlDatabase& db, bool withIssueTime) {
  const QVariant null;
  // A null that still carries the QDate type, unlike the untyped null above, so the missing date
  // is bound as a date.
  const QVariant noDate = QVariant(QMetaType::fromType<QDate>());
  // 姓名, 性别, 年龄, 出生年月, 职称, 所在区, 登记时间, 证件号码, 是否办理
  const QList<QVariantList> persons = {
      {"张一", "男", "45", QDate(1980, 1, 1), "工程师", "和平区", QDate(2024, 1, 5), "ID1", true},
      {"李二", "女", "", QDate(1995, 6, 15), "技师", "和平区", QDate(2024, 1, 20), "id2", true},
      {"王三", "男", "abc", QDate(1960, 12, 31), "", "沈河区", QDate(2024, 2, 10), "ID3", false},
      {"赵四", "", null, noDate, null, "  ", QDate(2024, 3, 1), "ID4", true},
      {"钱五", "女", "30", QDate(1990, 1, 1), "工程师", null, noDate, "ID5", false},
      {"孙六", "男", " 29 ", QDate(2000, 1, 1), "技师", "和平区", QDate(2023, 12, 31), "ID6",
       false},
      {"周七", "女", "", QDate(1974, 6, 16), "工程师", "沈河区", QDate(2024, 2, 29), "ID7", true},
      {"吴八", "男 ", "", QDate(2030, 1, 1), "技师 ", "X区", QDate(2024, 3, 15), "ID8", false},
  };
  // Each list supplies the nine values in the column order of the INSERT, so the field order of
  // every person must match it.
  for (const QVariantList& values : persons)
    Sql::exec(db,
              QStringLiteral("INSERT INTO t_person(人员姓名, 人员性别, 人员年龄, 出生年月, "
                             "人员职称, 所在区, 登记时间, 证件号码, 是否办理) "
                             "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              values);
  // The empty name gives one type with no name.
  for (const char* name : {"再就业优惠证", "创业证", ""})
    Sql::exec(db, QStringLiteral("INSERT INTO t_type(类型名称, 类型简介) VALUES(?, ?)"),
              {Sql::text(QString::fromUtf8(name)), Sql::text(QString())});
  // A register kept before the moment of each issue was recorded has no such column, nor the
  // counts kept of it.
  if (!withIssueTime) {
    RegisterCounts::drop(db);
    Sql::exec(db, QStringLiteral("ALTER TABLE t_favour DROP COLUMN 办理时间"));
  }
  // 人员编号, 类型编号, 办理时间
  const QList<QVariantList> certificates = {
      {"ID1", 1, "2024-02-03 10:00:00"},
      {"ID1", 2, "2024-03-04 11:00:00"},
      {"ID2", 1, null},
      {"ID4", 1, "2024-03-20 09:00:00"},
      {"ID7", 99, "2024-03-01 08:00:00"},
      {"ID9", 1, "2024-03-02 08:00:00"},
  };
  for (const QVariantList& c : certificates) {
    // SQLite keeps the moment as text, PostgreSQL as a timestamp.
    QVariant moment = c.at(2);
    // Text such as "2024-02-03 10:00:00" is parsed into a QDateTime. A null becomes a null of the
    // QDateTime type, so the binding keeps the timestamp type.
    if (Database::isPostgres(db))
      moment = moment.isNull() ? QVariant(QMetaType::fromType<QDateTime>())
                               : QVariant(QDateTime::fromString(
                                     moment.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // Without the column, the moment is computed but never bound.
    if (withIssueTime)
      Sql::exec(
          db, QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号, 办理时间) VALUES(?, ?, ?)"),
          {c.at(0), c.at(1), moment});
    else
      Sql::exec(db, QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号) VALUES(?, ?)"),
                {c.at(0), c.at(1)});
  }
}

void addAgesAtBandEdges(const QSqlDatabase& db) {
  // Each person's number is "E" followed by the typed age, for example "E39" or "E50".
  for (const char* age : {"39", "40", "49", "50"})
    Sql::exec(
        db,
        QStringLiteral("INSERT INTO t_person(人员姓名, 人员年龄, 出生年月, 登记时间, 证件号码, "
                       "是否办理) VALUES('边界', ?, ?, ?, ?, ?)"),
        QVariantList{QString::fromUtf8(age), QDate(1990, 1, 1), QDate(2024, 2, 1),
                     QString(QStringLiteral("E") + QString::fromUtf8(age)), false});
  // Only the person aged 50 gets a certificate, of type 1, and it has no moment.
  Sql::exec(db, QStringLiteral("INSERT INTO t_favour(人员编号, 类型编号) VALUES('E50', 1)"));
}

QStringList lines(const StatisticsTable& table) {
  QStringList result;
  for (const StatisticsRow& row : table.rows)
    result << QStringLiteral("%1 %2 %3").arg(row.label).arg(row.persons).arg(row.issued);
  // The total line reads, for example, "合计 8 3", and comes after every row.
  result << QStringLiteral("合计 %1 %2").arg(table.totalPersons).arg(table.totalIssued);
  return result;
}

}  // namespace StatisticsFixture
