#include "backup/DatabaseRestore.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <stdexcept>

#include "backup/SqliteBackup.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"

namespace {

const QString kConnection = QStringLiteral("velmora-restore");

[[noreturn]] void fail(const QString& text) {
  throw std::runtime_error(text.toStdString());
}

// The backup must open as a register of ours and pass every check.
void checkBackup(const QString& backup) {
  QStringList problems;
  try {
    const auto location = DatabaseLocation::parse(backup);
    QSqlDatabase db = Database::open(*location, kConnection, Database::Missing::Refuse,
                                     Database::Access::ReadOnly);
    problems = Schema::check(db);
    db = QSqlDatabase();
    Database::close(kConnection);
  } catch (const DatabaseError& error) {
    fail(QStringLiteral("备份文件不可用：%1").arg(error.message()));
  }
  if (!problems.isEmpty())
    fail(QStringLiteral("备份文件未通过检查：%1").arg(problems.join(QStringLiteral("；"))));
}

// Whether the file holds any table at all (another program's data, say).
bool holdsTables(const QString& path) {
  sqlite3* db = nullptr;
  bool any = true;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      any = sqlite3_column_int64(statement, 0) > 0;
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return any;
}

// Persons in the register at `path`; 0 for an empty file or database, -1 for a database that
// holds tables of another program.
qint64 personsIn(const DatabaseLocation& location) {
  if (QFileInfo(location.path).size() == 0) return 0;
  try {
    QSqlDatabase db = Database::open(location, kConnection, Database::Missing::Refuse,
                                     Database::Access::ReadOnly);
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT count(*) FROM t_person"));
    const qint64 count = query.next() ? query.value(0).toLongLong() : 0;
    query = QSqlQuery();
    db = QSqlDatabase();
    Database::close(kConnection);
    return count;
  } catch (const DatabaseError& error) {
    if (error.code() == QLatin1String("EMPTY")) return holdsTables(location.path) ? -1 : 0;
    fail(QStringLiteral("无法读取要替换的数据库：%1").arg(error.message()));
  }
}

}  // namespace

void DatabaseRestore::run(const QString& backup, const DatabaseLocation& target, Replace replace) {
  if (target.engine != DatabaseLocation::Engine::Sqlite)
    fail(QStringLiteral("只能恢复到 SQLite 数据库文件；PostgreSQL 的备份请用 pg_restore 恢复"));
  const QString source = QFileInfo(backup).absoluteFilePath();
  if (!QFileInfo(source).isFile())
    fail(QStringLiteral("备份文件不存在：%1").arg(QDir::toNativeSeparators(source)));
  if (QFileInfo(source) == QFileInfo(target.path))
    fail(QStringLiteral("备份文件就是要恢复的数据库：%1").arg(target.display()));
  checkBackup(source);

  if (!QFileInfo::exists(target.path)) {
    SqliteBackup::toFile(source, target.path);
    return;
  }
  if (replace == Replace::IfEmpty) {
    const qint64 persons = personsIn(target);
    if (persons < 0)
      fail(QStringLiteral("数据库%1中有其他程序的数据表，未替换（确需替换请加 --force）")
               .arg(target.display()));
    if (persons > 0)
      fail(QStringLiteral("数据库%1中已有%2名人员，未替换（确需替换请加 --force）")
               .arg(target.display())
               .arg(persons));
  }
  SqliteBackup::intoDatabase(source, target.path);
}
