#include "data/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>

#include "data/DatabaseError.h"
#include "data/KeyBlocks.h"
#include "data/LongRemarks.h"
#include "data/LostConnections.h"
#include "data/NameGrams.h"
#include "data/NetworkShare.h"
#include "data/PrivateFiles.h"
#include "data/RegisterCounts.h"
#include "data/Schema.h"
#include "data/ShortNameIndex.h"
#include "data/SqlQuery.h"

namespace Database {
namespace {

DatabaseLocation mainLocationValue;

// A database that holds none of the register's tables, and is not to be given them here.
DatabaseError noTables(const DatabaseLocation& location) {
  return DatabaseError(
      QStringLiteral("EMPTY"),
      QStringLiteral("数据库中没有Velmora的数据表: %1 (可用 velmora-cli init 创建)")
          .arg(location.display()));
}

const QString kReadOnlyOption = QStringLiteral("QSQLITE_OPEN_READONLY");

// A read-only connection to a WAL database needs its -shm file; where it can be neither found
// nor created (a read-only folder or medium) and there is no log to read, the file cannot
// change under us and is read as it lies.
bool readableOnlyAsImmutable(const DatabaseLocation& location, const DatabaseError& error) {
  const QString shm = location.path + QStringLiteral("-shm");
  return error.code() == QLatin1String("14") &&
         !QFileInfo::exists(location.path + QStringLiteral("-wal")) && !QFileInfo::exists(shm) &&
         !QFileInfo(QFileInfo(location.path).absolutePath()).isWritable();
}

QSqlDatabase connectSqlite(const QString& path, const QString& name, Access access,
                           bool immutable) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
  if (access == Access::ReadOnly) options += QLatin1Char(';') + kReadOnlyOption;
  if (immutable) {
    options += QStringLiteral(";QSQLITE_OPEN_URI");
    db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=ro&immutable=1"));
  } else {
    db.setDatabaseName(path);
  }
  db.setConnectOptions(options);
  if (!db.open()) {
    const DatabaseError error = DatabaseError::fromSql(db.lastError());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    throw error;
  }
  return db;
}

// What a database made by an earlier version lacks, added when it is opened for writing.
void bringUpToDate(const QSqlDatabase& db) {
  NameGrams::ensure(db);
  ShortNameIndex::ensure(db);
  KeyBlocks::ensure(db);
  LongRemarks::ensure(db);
  Schema::upgrade(db);
  RegisterCounts::ensure(db);
  Schema::markVersion(db);
}

QSqlDatabase openSqlite(const DatabaseLocation& location, const QString& name, Missing missing,
                        Access access) {
  const QFileInfo file(location.path);
  const bool existed = file.exists();
  if (!existed && (missing == Missing::Refuse || access == Access::ReadOnly))
    throw DatabaseError(QStringLiteral("ENOENT"),
                        QStringLiteral("数据库文件不存在: %1").arg(location.path));
  // The user's data folder of an installed program may not exist yet.
  const bool makeFolder =
      location.isDefault && missing == Missing::Create && access == Access::ReadWrite;
  if (!existed && !file.dir().exists() &&
      !(makeFolder && PrivateFiles::createFolder(file.absolutePath())))
    throw DatabaseError(QStringLiteral("ENOENT"),
                        QStringLiteral("数据库文件夹不存在: %1").arg(file.absolutePath()));

  if (access == Access::ReadWrite)
    if (const auto share = NetworkShare::holding(location.path))
      throw DatabaseError(QStringLiteral("NETWORK_SHARE"),
                          NetworkShare::refusal(location.path, *share));

  // A new register is the owner's only; SQLite gives its -wal and -shm the same mode. Where the
  // file cannot be made, SQLite's own attempt says why.
  if (!existed) PrivateFiles::createNew(location.path);
  QSqlDatabase db = connectSqlite(location.path, name, access, false);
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
  try {
    QStringList tables;
    try {
      tables = Schema::existingTables(db);
    } catch (const DatabaseError& error) {
      if (access != Access::ReadOnly || !readableOnlyAsImmutable(location, error)) throw;
      db.close();
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name);
      db = connectSqlite(location.path, name, access, true);
      tables = Schema::existingTables(db);
    }
    // Nothing is changed before the file is known to be ours.
    if (tables.isEmpty()) {
      if (missing == Missing::Refuse || access == Access::ReadOnly) throw noTables(location);
      applySessionSettings(db);
      Schema::create(db);
    } else {
      applySessionSettings(db);
    }
    if (access == Access::ReadWrite) bringUpToDate(db);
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

QSqlDatabase openPostgres(const DatabaseLocation& location, const QString& name, Missing missing,
                          Access access) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  db.setDatabaseName(location.databaseName);
  if (!location.host.isEmpty()) db.setHostName(location.host);
  if (location.port > 0) db.setPort(location.port);
  if (!location.user.isEmpty()) db.setUserName(location.user);
  // No password here: libpq takes it from ~/.pgpass or PGPASSWORD.
  // Keepalives notice within two minutes a server that vanished without closing the session
  // (a cable pulled, a machine switched off), instead of a statement waiting for hours.
  QString options = QStringLiteral(
      "connect_timeout=5;application_name=velmora;keepalives=1;keepalives_idle=60;"
      "keepalives_interval=10;keepalives_count=6");
  // A statement that waits too long for another desk's rows gives up with a clear message
  // instead of freezing the desk. Given at connection start, so it holds for every reopening.
  QString serverOptions = QStringLiteral("-c lock_timeout=%1s").arg(location.lockTimeoutSeconds);
  // The server itself refuses every write of a read-only session.
  if (access == Access::ReadOnly)
    serverOptions += QStringLiteral(" -c default_transaction_read_only=on");
  options += QStringLiteral(";options='%1'").arg(serverOptions);
  db.setConnectOptions(options);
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
      if (missing == Missing::Refuse || access == Access::ReadOnly) throw noTables(location);
      Schema::create(db);
    }
    if (access == Access::ReadWrite) bringUpToDate(db);
  } catch (...) {
    discard();
    throw;
  }
  return db;
}

}  // namespace

QSqlDatabase open(const DatabaseLocation& location, const QString& connectionName, Missing missing,
                  Access access) {
  if (QSqlDatabase::contains(connectionName)) close(connectionName);
  if (location.engine == DatabaseLocation::Engine::Postgres)
    return openPostgres(location, connectionName, missing, access);
  return openSqlite(location, connectionName, missing, access);
}

void applySessionSettings(const QSqlDatabase& db) {
  if (isPostgres(db)) {
    Sql::exec(db, QStringLiteral("SET client_min_messages = warning"));
    return;
  }
  // A read-only connection leaves the file's journal mode as it finds it.
  if (isReadOnly(db)) return;
  // WAL lets readers and one writer share the file. FULL syncs the log at every commit, so
  // what a clerk was told is saved survives a power cut (NORMAL may lose the last commits).
  Sql::exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
  Sql::exec(db, QStringLiteral("PRAGMA synchronous=FULL"));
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

bool isReadOnly(const QSqlDatabase& db) {
  return db.connectOptions().contains(kReadOnlyOption) ||
         db.connectOptions().contains(QLatin1String("default_transaction_read_only"));
}

void openMain(const DatabaseLocation& location) {
  openMain(location, location.isDefault ? Missing::Create : Missing::Refuse);
}

void openMain(const DatabaseLocation& location, Missing missing) {
  open(location, kMainConnection, missing);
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
