#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>

#include "data/DatabaseError.h"
#include "data/LostConnections.h"
#include "data/NameGrams.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"

namespace Database {
namespace {

DatabaseLocation mainLocationValue;

QSqlDatabase openSqlite(const DatabaseLocation& location, const QString& name, Missing missing) {
  const QFileInfo file(location.path);
  const bool existed = file.exists();
  if (!existed && missing == Missing::Refuse)
    throw DatabaseError(QStringLiteral("ENOENT"),
                        QStringLiteral("数据库文件不存在: %1").arg(location.path));
  if (!existed && !file.dir().exists())
    throw DatabaseError(QStringLiteral("ENOENT"),
                        QStringLiteral("数据库文件夹不存在: %1").arg(file.absolutePath()));

  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(location.path);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  auto discard = [&]() {
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    if (!existed) {
      // Never leave a half-created file behind.
      QFile::remove(location.path);
      QFile::remove(location.path + QStringLiteral("-wal"));
      QFile::remove(location.path + QStringLiteral("-shm"));
    }
  };
  if (!db.open()) {
    const DatabaseError error = DatabaseError::fromSql(db.lastError());
    discard();
    throw error;
  }
  try {
    applySessionSettings(db);
    if (Schema::existingTables(db).isEmpty()) {
      if (missing == Missing::Refuse)
        throw DatabaseError(
            QStringLiteral("EMPTY"),
            QStringLiteral("数据库中没有Velmora的数据表: %1 (可用 velmora-cli init 创建)")
                .arg(location.path));
      Schema::create(db);
    }
    NameGrams::ensure(db);
  } catch (const DatabaseError& error) {
    discard();
    if (error.kind() == DatabaseError::Kind::NotADatabase)
      throw DatabaseError(
          error.code(),
          QStringLiteral("不是数据库文件: %1 (%2)").arg(location.path, error.message()),
          error.kind());
    throw;
  }
  return db;
}

QSqlDatabase openPostgres(const DatabaseLocation& location, const QString& name, Missing missing) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  db.setDatabaseName(location.databaseName);
  if (!location.host.isEmpty()) db.setHostName(location.host);
  if (location.port > 0) db.setPort(location.port);
  if (!location.user.isEmpty()) db.setUserName(location.user);
  // No password here: libpq takes it from ~/.pgpass or PGPASSWORD.
  db.setConnectOptions(QStringLiteral("connect_timeout=5;application_name=velmora"));
  auto discard = [&]() {
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
  };
  if (!db.open()) {
    DatabaseError error = DatabaseError::fromSql(db.lastError());
    discard();
    throw DatabaseError(
        error.code(),
        QStringLiteral("无法连接数据库 %1: %2").arg(location.display(), error.message()),
        DatabaseError::Kind::ConnectionLost);
  }
  try {
    applySessionSettings(db);
    if (Schema::existingTables(db).isEmpty()) {
      if (missing == Missing::Refuse)
        throw DatabaseError(
            QStringLiteral("EMPTY"),
            QStringLiteral("数据库中没有Velmora的数据表: %1 (可用 velmora-cli init 创建)")
                .arg(location.display()));
      Schema::create(db);
    }
    NameGrams::ensure(db);
  } catch (...) {
    discard();
    throw;
  }
  return db;
}

}  // namespace

QSqlDatabase open(const DatabaseLocation& location, const QString& connectionName,
                  Missing missing) {
  if (QSqlDatabase::contains(connectionName)) close(connectionName);
  if (location.engine == DatabaseLocation::Engine::Postgres)
    return openPostgres(location, connectionName, missing);
  return openSqlite(location, connectionName, missing);
}

void applySessionSettings(const QSqlDatabase& db) {
  if (isPostgres(db)) {
    Sql::exec(db, QStringLiteral("SET client_min_messages = warning"));
    return;
  }
  // WAL lets readers and one writer share the file; NORMAL keeps WAL durable at
  // transaction boundaries without a sync per statement.
  Sql::exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
  Sql::exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
  Sql::exec(db, QStringLiteral("PRAGMA foreign_keys=OFF"));
}

void close(const QString& connectionName) {
  {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    LostConnections::forget(db);
    db.close();
  }
  QSqlDatabase::removeDatabase(connectionName);
}

bool isPostgres(const QSqlDatabase& db) {
  return db.driverName() == QLatin1String("QPSQL");
}

void openMain(const DatabaseLocation& location) {
  open(location, kMainConnection, location.isDefault ? Missing::Create : Missing::Refuse);
  mainLocationValue = location;
}

void closeMain() {
  if (QSqlDatabase::contains(kMainConnection)) close(kMainConnection);
}

bool isMainOpen() {
  return QSqlDatabase::contains(kMainConnection) &&
         QSqlDatabase::database(kMainConnection, false).isOpen();
}

const DatabaseLocation& mainLocation() {
  return mainLocationValue;
}

}  // namespace Database

QSqlDatabase MainDatabase() {
  return QSqlDatabase::database(Database::kMainConnection, false);
}
