/*
 * Writes a plan without problems into a Velmora database in one transaction. run hashes the
 * passwords first, then inside the transaction takes the import lock, deletes persons when
 * allowed, empties the level, type and certificate tables, and stores persons through
 * storePersons, which also feeds the name grams, key blocks and register counts, followed by
 * levels, types, certificates and users. Each table goes through PostgresCopy when it is available
 * and a BulkStatement otherwise. Afterwards the key sequences move past the stored keys, dropped
 * counts are rebuilt, the audit log records the migration and the transaction commits, with Steps
 * reporting progress over all tables as one total.
 */
#include "migrate/RegisterMigration.h"

#include <QSqlQuery>
#include <algorithm>

#include "data/AccountRoles.h"
#include "data/AuditLog.h"
#include "data/BulkStatement.h"
#include "data/Database.h"
#include "data/KeyBlockWriter.h"
#include "data/NameGramWriter.h"
#include "data/NameGrams.h"
#include "data/PostgresCopy.h"
#include "data/RegisterCountWriter.h"
#include "data/RegisterCounts.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "import/ImportLock.h"
#include "migrate/MigrationError.h"
#include "migrate/MigrationPlan.h"
#include "users/PasswordHash.h"

namespace RegisterMigration {
namespace {

constexpr int kCopyRows = 5000;
constexpr int kProgressStep = 1000;

// One "?" per column, comma-joined: three columns give "?,?,?".
QString marks(qsizetype count) {
  QStringList list;
  for (qsizetype i = 0; i < count; ++i) list << QStringLiteral("?");
  return list.join(u',');
}

// For t_level with 编号 and 职称名称 this gives "INSERT INTO t_level(编号,职称名称) VALUES(?,?)".
QString insertStatement(const QString& table, const QStringList& columns) {
  return QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
      .arg(table, columns.join(u','), marks(columns.size()));
}

// Counts rows stored and says so now and then.
class Steps {
 public:
  Steps(const Progress& progress, qint64 total) : progress_(progress), total_(total) {}
  void add(qint64 rows = 1) {
    const qint64 before = done_;
    done_ += rows;
    // Reports only when done crosses a multiple of 1000: 999 plus one reports at 1000, and one add
    // of 2500 from 0 reports once, at 2500.
    if (progress_ && before / kProgressStep != done_ / kProgressStep) progress_(done_, total_);
  }
  void end() {
    if (progress_) progress_(total_, total_);
  }

 private:
  // A reference to the caller's progress, so a Steps must not outlive it.
  const Progress& progress_;
  qint64 total_;
  qint64 done_ = 0;
};

// The persons, with the name index, the runs of keys and the register's counts kept as an
// import keeps them (on PostgreSQL by COPY, many rows a round trip).
void storePersons(const QSqlDatabase& db, const QList<QVariantList>& persons, Steps& steps) {
  const QStringList columns = Schema::tables().at(0).columns;
  const auto at = [&](const char* column) { return columns.indexOf(QString::fromUtf8(column)); };
  // Positions come from Schema's t_person columns, the same order MigrationPlan built each
  // person's values in.
  const qsizetype name = at("人员姓名"), registered = at("登记时间"), district = at("所在区"),
                  sex = at("人员性别"), title = at("人员职称"), age = at("人员年龄"),
                  born = at("出生年月"), number = at("证件号码"), issued = at("是否办理");
  NameGramWriter grams(db);
  KeyBlockWriter blocks(db);
  RegisterCountWriter counts(db);
  PostgresCopy copy(db, QStringLiteral("t_person"), columns);
  std::optional<BulkStatement> statement;
  // Without COPY one prepared insert is reused for every row.
  if (!copy.available())
    statement.emplace(db, insertStatement(QStringLiteral("t_person"), columns));
  for (const QVariantList& values : persons) {
    if (copy.available()) {
      copy.add(values);
      // Rows go in batches of kCopyRows; the remainder is sent after the loop.
      if (copy.pending() >= kCopyRows) copy.send();
    } else {
      statement->run(values);
    }
    RegisterCountWriter::Person person;
    person.key = values.at(0).toLongLong();
    person.registered = values.at(registered).toDate();
    person.district = values.at(district).toString();
    person.sex = values.at(sex).toString();
    person.title = values.at(title).toString();
    person.age = values.at(age).toString();
    person.born = values.at(born).toDate();
    person.number = values.at(number).toString();
    person.issued = values.at(issued).toBool();
    grams.add(person.key, values.at(name).toString());
    blocks.add(person.key, person.registered);
    // The counts writer gets each person's key and number with what RegisterCountWriter::countedOf
    // makes of the fields gathered above.
    counts.add(person.key, person.number, RegisterCountWriter::countedOf(person));
    steps.add();
  }
  // The last partial COPY batch is sent before the gram, key-block and count writers finish.
  if (copy.available() && copy.pending() > 0) copy.send();
  grams.finish();
  blocks.finish();
  counts.finish();
}

// Rows of a further table; on PostgreSQL by COPY, as the persons.
void storeRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
               const QList<QVariantList>& rows, Steps& steps) {
  PostgresCopy copy(db, table, columns);
  // Either every row goes through COPY or every row through one BulkStatement; steps advances per
  // row in both.
  if (copy.available()) {
    for (const QVariantList& values : rows) {
      copy.add(values);
      if (copy.pending() >= kCopyRows) copy.send();
      steps.add();
    }
    if (copy.pending() > 0) copy.send();
    return;
  }
  BulkStatement statement(db, insertStatement(table, columns));
  for (const QVariantList& values : rows) {
    statement.run(values);
    steps.add();
  }
}

// The sequence of a table's 编号 continues after the largest key it holds.
void continueSequence(const QSqlDatabase& db, const QString& table) {
  // setval with false makes the next value MAX+1 itself; an empty table starts at 1.
  if (Database::isPostgres(db)) {
    Sql::exec(db,
              QStringLiteral("SELECT setval(pg_get_serial_sequence(?, '编号'), "
                             "COALESCE((SELECT MAX(编号) FROM %1), 0) + 1, false)")
                  .arg(table),
              {table});
    return;
  }
  // SQLite keeps AUTOINCREMENT state in sqlite_sequence: the table's row is replaced by one
  // holding its largest key, and HAVING COUNT(*) > 0 inserts nothing for a table without keys.
  Sql::exec(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
  Sql::exec(db,
            QStringLiteral("INSERT INTO sqlite_sequence(name, seq) SELECT ?, MAX(编号) FROM %1 "
                           "WHERE 编号 IS NOT NULL HAVING COUNT(*) > 0")
                .arg(table),
            {table});
}

// The accounts already in the database, which migrated users are renamed around.
QStringList accountNames(const QSqlDatabase& db) {
  QStringList names;
  QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT 用户名 FROM t_user"));
  while (query.next()) names << query.value(0).toString();
  return names;
}

}  // namespace

qint64 personsIn(const QSqlDatabase& db) {
  return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM t_person")).toLongLong();
}

Result run(const QSqlDatabase& db, const MigrationPlan& plan, bool replacePersons,
           const Progress& progress) {
  // A plan with problems is refused before anything, hashing included, is done.
  if (plan.stops())
    throw MigrationError(QStringLiteral("%1 有 %2 处问题，未导入（用 --check 列出）")
                             .arg(plan.fileName)
                             .arg(plan.problems.size()));
  // Hashing takes a while each; done before the transaction, so it holds no one up.
  QStringList hashes;
  // hashes lines up with plan.users by index, read below.
  for (const MigrationPlan::User& user : plan.users) hashes << PasswordHash::hash(user.password);

  Result result;
  Transaction transaction(db);
  // The import lock is taken inside the transaction, before the persons are counted.
  ImportLock::take(db);
  const qint64 present = personsIn(db);
  if (present > 0 && !replacePersons)
    throw MigrationError(
        QStringLiteral("数据库中已有 %1 名人员；旧版数据库只导入空的数据库（--force 先删除它们）")
            .arg(present));
  // Persons are deleted only with replacePersons; certificates, types and levels are emptied every
  // time, so the old file's rows replace them.
  if (present > 0) Sql::exec(db, QStringLiteral("DELETE FROM t_person"));
  for (const char* table : {"t_favour", "t_type", "t_level"})
    Sql::exec(db, QStringLiteral("DELETE FROM %1").arg(QString::fromUtf8(table)));
  // The register's counts are made anew from the stored rows at the end, as for a database of
  // an earlier version: quicker than keeping them certificate by certificate.
  const bool counted = RegisterCounts::kept(db);
  // Counts are dropped only where the database keeps them, and rebuilt by ensure at the end only
  // in that case.
  if (counted) RegisterCounts::drop(db);

  // The total covers every table's rows, users included, so progress runs once from zero to total
  // across all the stores.
  Steps steps(progress, plan.persons.size() + plan.levels.size() + plan.types.size() +
                            plan.favours.size() + plan.users.size());
  storePersons(db, plan.persons, steps);
  storeRows(db, QStringLiteral("t_level"), {QStringLiteral("编号"), QStringLiteral("职称名称")},
            plan.levels, steps);
  storeRows(db, QStringLiteral("t_type"),
            {QStringLiteral("编号"), QStringLiteral("类型名称"), QStringLiteral("类型简介")},
            plan.types, steps);
  // 办理时间 and 经办人 stay empty: the old file does not have them.
  storeRows(db, QStringLiteral("t_favour"),
            {QStringLiteral("人员编号"), QStringLiteral("类型编号")}, plan.favours, steps);

  // The plan made names distinct within the old file; here they are checked against the database's
  // accounts, so "admin" beside an existing "Admin" becomes "admin (2)".
  QStringList taken = accountNames(db);
  QList<QVariantList> users;
  for (qsizetype i = 0; i < plan.users.size(); ++i) {
    const MigrationPlan::User& user = plan.users.at(i);
    const QString name = MigrationPlan::freeName(user.name, taken);
    if (name != user.name)
      result.renamed << QStringLiteral("用户名%1已有账户使用，改名为%2").arg(user.name, name);
    // Every account of the old program could do everything: it keeps that as an administrator.
    users << QVariantList{name, hashes.at(i), user.registered, AccountRoles::kAdministrator};
  }
  storeRows(db, QStringLiteral("t_user"),
            {QStringLiteral("用户名"), QStringLiteral("密码"), QStringLiteral("注册时间"),
             QStringLiteral("角色")},
            users, steps);

  // Sequences move for the three tables stored with their old 编号.
  for (const char* table : {"t_person", "t_level", "t_type"})
    continueSequence(db, QString::fromUtf8(table));
  // A failed rebuild throws before commit().
  if (counted && !RegisterCounts::ensure(db))
    throw MigrationError(QStringLiteral("无法建立人员与优惠证的统计计数，未导入"));
  // The audit record goes into the same transaction, naming the file and its counts.
  AuditLog(db).record(AuditLog::kMigrated, plan.fileName, plan.counts());
  transaction.commit();
  // The closing call with the total comes after commit.
  steps.end();
  return result;
}

}  // namespace RegisterMigration
