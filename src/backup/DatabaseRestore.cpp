#include "backup/DatabaseRestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "backup/RegisterFile.h"
#include "backup/RestoredLog.h"
#include "backup/SqliteBackup.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/Session.h"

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

// What a register made by this program holds at most: the tables and columns of a new one.
QMap<QString, QStringList> tablesOfThisVersion() {
  QTemporaryDir folder;
  if (!folder.isValid()) fail(QStringLiteral("无法创建临时文件夹：%1").arg(folder.errorString()));
  DatabaseLocation location;
  location.engine = DatabaseLocation::Engine::Sqlite;
  location.path = folder.filePath(QStringLiteral("reference.db"));
  {
    QSqlDatabase db = Database::open(location, kConnection, Database::Missing::Create);
    db = QSqlDatabase();
    Database::close(kConnection);
  }
  return RegisterFile(location.path).tables();
}

// A backup written by a later program may hold what this one would drop or misread.
void refuseNewer(const QString& backup) {
  const RegisterFile file(backup);
  const int version = file.userVersion();
  QStringList unknown;
  const QMap<QString, QStringList> known = tablesOfThisVersion();
  const QMap<QString, QStringList> tables = file.tables();
  for (auto table = tables.cbegin(); table != tables.cend(); ++table) {
    if (!known.contains(table.key())) {
      unknown << QStringLiteral("数据表%1").arg(table.key());
      continue;
    }
    for (const QString& column : table.value())
      if (!known.value(table.key()).contains(column, Qt::CaseInsensitive))
        unknown << QStringLiteral("%1的列%2").arg(table.key(), column);
  }
  if (version <= Schema::kVersion && unknown.isEmpty()) return;
  QString text = QStringLiteral("备份文件由较新版本的程序制作（备份的数据库版本为%1，本程序为%2）")
                     .arg(version)
                     .arg(Schema::kVersion);
  if (!unknown.isEmpty())
    text += QStringLiteral("，本程序不认识其中的%1").arg(unknown.join(QStringLiteral("、")));
  fail(text + QStringLiteral("，未恢复"));
}

// Refuses to replace a register that holds anything: persons, certificates, accounts, lookup
// rows or log lines, or tables of another program.
void refuseUnlessEmpty(const DatabaseLocation& target) {
  const RegisterFile file(target.path);
  const QMap<QString, QStringList> tables = file.tables();
  if (tables.isEmpty()) return;
  bool ours = false;
  for (const Schema::Table& table : Schema::tables()) ours = ours || tables.contains(table.name);
  if (!ours)
    fail(QStringLiteral("数据库%1中有其他程序的数据表，未替换（确需替换请加 --force）")
             .arg(target.display()));
  const auto rows = [&](const char* table) {
    const QString name = QString::fromLatin1(table);
    return tables.contains(name) ? file.rows(name) : 0;
  };
  if (const qint64 persons = rows("t_person"))
    fail(QStringLiteral("数据库%1中已有%2名人员，未替换（确需替换请加 --force）")
             .arg(target.display())
             .arg(persons));
  QStringList held;
  const std::pair<const char*, QString> kinds[] = {
      {"t_favour", QStringLiteral("%1条优惠证记录")}, {"t_user", QStringLiteral("%1个用户账号")},
      {"t_level", QStringLiteral("%1个职称")},        {"t_type", QStringLiteral("%1个优惠证类型")},
      {"t_log", QStringLiteral("%1条日志")},
  };
  for (const auto& [table, text] : kinds)
    if (const qint64 count = rows(table)) held << text.arg(count);
  if (!held.isEmpty())
    fail(QStringLiteral("数据库%1中已有数据（%2），未替换（确需替换请加 --force）")
             .arg(target.display(), held.join(QStringLiteral("、"))));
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
  refuseNewer(source);

  // The backup's copy that takes the register's place, with the register's later log lines
  // and the restore's own line added.
  QTemporaryDir folder;
  if (!folder.isValid()) fail(QStringLiteral("无法创建临时文件夹：%1").arg(folder.errorString()));
  const QString copy = folder.filePath(QStringLiteral("restored.db"));
  SqliteBackup::toFile(source, copy);
  const QDateTime madeAt = QFileInfo(source).lastModified();
  const QString account = Session::account();
  RestoredLog log(copy);

  // A register that another desk creates meanwhile is never overwritten: a desk that has it
  // open would go on writing into a file no longer in its place.
  if (!QFileInfo::exists(target.path)) {
    log.carry(QString(), source, madeAt, account);
    SqliteBackup::toNewFile(copy, target.path);
    return;
  }
  // Judged under the write lock the replacement holds: an import that commits while the
  // restore waits for the lock is seen, and kept. Every register the program has opened keeps
  // a write-ahead log, which lets the judging connection read beside that lock; a file without
  // one (another program's, or one no desk has opened) is judged before, as no desk writes it.
  const bool judgedUnderLock = RegisterFile(target.path).isWriteAheadLogged();
  if (replace == Replace::IfEmpty && !judgedUnderLock) refuseUnlessEmpty(target);
  if (!judgedUnderLock) log.carry(target.path, source, madeAt, account);
  // The register's later lines are read while it is locked, as above: none written meanwhile
  // is lost.
  SqliteBackup::intoDatabase(
      copy, target.path,
      [&] {
        if (!judgedUnderLock) return;
        if (replace == Replace::IfEmpty) refuseUnlessEmpty(target);
        log.carry(target.path, source, madeAt, account);
      },
      true);
}
