/*
 * Gives each test a fresh main connection: either a SQLite file in the object's own temporary
 * folder, or a PostgreSQL database made once per process and reused by every later TestDatabase.
 * On PostgreSQL each constructor first drops the program's tables over a short-lived connection,
 * then opens the main connection with Missing::Create. openSecond() opens with Missing::Refuse and
 * records each name, so the destructor closes those connections before the main one.
 */
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/SqlQuery.h"

namespace {

// One PostgreSQL database per test process, so test programs may run side by side.
DatabaseLocation postgresLocation() {
  // Runs once per process and throws on any failure. The name carries the process id, and a
  // leftover database of that name is dropped before being created again.
  static DatabaseLocation location = [] {
    QString error;
    auto admin = DatabaseLocation::parse(qEnvironmentVariable("VELMORA_TEST_POSTGRES"), &error);
    if (!admin) throw std::runtime_error(error.toStdString());
    const QString name = QStringLiteral("velmora_test_%1").arg(QCoreApplication::applicationPid());
    {
      // Scoped so that the QSqlDatabase handle is gone before removeDatabase() runs, which
      // otherwise finds the connection still in use.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
      db.setDatabaseName(admin->databaseName);
      db.setHostName(admin->host);
      // A port of 0 or less leaves the driver's default in place.
      if (admin->port > 0) db.setPort(admin->port);
      db.setUserName(admin->user);
      if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
      QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
      QSqlQuery create(db);
      if (!create.exec(QStringLiteral("CREATE DATABASE ") + name))
        throw std::runtime_error(create.lastError().text().toStdString());
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    DatabaseLocation result = *admin;
    result.databaseName = name;
    return result;
  }();
  return location;
}

}  // namespace

bool TestDatabase::usingPostgres() {
  return !qEnvironmentVariableIsEmpty("VELMORA_TEST_POSTGRES");
}

TestDatabase::TestDatabase() {
  Database::closeMain();
  if (usingPostgres()) {
    location_ = postgresLocation();
    {
      QSqlDatabase raw =
          QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("reset"));
      raw.setDatabaseName(location_.databaseName);
      raw.setHostName(location_.host);
      if (location_.port > 0) raw.setPort(location_.port);
      raw.setUserName(location_.user);
      if (!raw.open()) throw std::runtime_error(raw.lastError().text().toStdString());
      // Keeps the notices that DROP ... IF EXISTS raises for absent tables out of the output;
      // CASCADE also drops whatever depends on the tables.
      QSqlQuery(raw).exec(QStringLiteral("SET client_min_messages = warning"));
      QSqlQuery(raw).exec(
          QStringLiteral("DROP TABLE IF EXISTS t_person, t_level, t_type, t_favour, t_user, t_log, "
                         "t_login_failure CASCADE"));
      raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reset"));
  } else {
    // dir_ is constructed before this body runs, so the file lies in a folder that already exists
    // and is removed together with the object.
    location_.engine = DatabaseLocation::Engine::Sqlite;
    location_.path = dir_.filePath(QStringLiteral("Velmora.db"));
  }
  Database::open(location_, Database::kMainConnection, Database::Missing::Create);
}

TestDatabase::~TestDatabase() {
  for (const QString& name : extraConnections_) Database::close(name);
  Database::closeMain();
}

QSqlDatabase TestDatabase::db() const {
  return MainDatabase();
}

QSqlDatabase TestDatabase::openSecond(const QString& connectionName) const {
  // The name is recorded before the open, so the destructor closes it even if the open throws.
  const_cast<TestDatabase*>(this)->extraConnections_ << connectionName;
  return Database::open(location_, connectionName, Database::Missing::Refuse);
}

int TestDatabase::count(const QString& fromClause) const {
  // fromClause is pasted into the statement as it stands, so callers quote their own values, as in
  // t_user where 用户名 = 'O''Brien'.
  return Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM ") + fromClause).toInt();
}

int TestDatabase::runsMissingDays() const {
  // Groups persons into blocks of 1024 keys by 编号 >> 10; keys 0..1023 form block 0, and 1024..2047
  // form block 1. It counts blocks with no t_person_block row, or whose kept 最早..最晚 does not span
  // the persons' first and last 登记时间.
  return count(QStringLiteral(
      "(SELECT 编号 >> 10 AS 块, min(登记时间) AS a, max(登记时间) AS b FROM t_person "
      "WHERE 登记时间 IS NOT NULL GROUP BY 1) AS persons LEFT JOIN (SELECT 块, min(最早) AS a, "
      "max(最晚) AS b FROM t_person_block GROUP BY 块) AS kept ON kept.块 = persons.块 "
      "WHERE kept.a IS NULL OR kept.a > persons.a OR kept.b < persons.b"));
}
