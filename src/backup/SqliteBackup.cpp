#include "backup/SqliteBackup.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <memory>
#include <stdexcept>

#include "backup/FinishedFile.h"
#include "data/OutputFile.h"

namespace {

// Pages per step: small enough that a stop request is heard soon.
constexpr int kPagesPerStep = 1024;
constexpr int kBusyMilliseconds = 10000;

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

QString engineText(sqlite3* db, int code) {
  if (code == SQLITE_FULL) return QStringLiteral("磁盘空间不足");
  if (code == SQLITE_NOTADB) return QStringLiteral("不是数据库文件");
  return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
}

[[noreturn]] void fail(const QString& text) {
  throw std::runtime_error(text.toStdString());
}

Connection connect(const QString& path, int flags, const QString& failure) {
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  if (code != SQLITE_OK) fail(failure.arg(engineText(db.get(), code)));
  sqlite3_busy_timeout(db.get(), kBusyMilliseconds);
  return db;
}

void exec(sqlite3* db, const char* statement, const QString& failure) {
  const int code = sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) fail(failure.arg(engineText(db, code)));
}

// The source, opened for reading only, with a read transaction that holds its snapshot until
// the copy is done: the other desks' commits meanwhile are neither copied nor restart the copy.
Connection openSource(const QString& source) {
  const QString failure =
      QStringLiteral("无法读取数据库%1：%2").arg(QDir::toNativeSeparators(source));
  if (!QFileInfo(source).isFile()) fail(failure.arg(QStringLiteral("文件不存在")));
  Connection db = connect(source, SQLITE_OPEN_READONLY, failure);
  exec(db.get(), "BEGIN", failure);
  exec(db.get(), "SELECT count(*) FROM sqlite_schema", failure);
  return db;
}

// Copies every page of `from` into `to`; `failure` takes the engine's reason.
void copyPages(sqlite3* from, sqlite3* to, const std::atomic<bool>* stop, const QString& failure) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) fail(failure.arg(engineText(to, sqlite3_errcode(to))));
  int code = SQLITE_OK;
  do {
    if (stop && stop->load()) {
      sqlite3_backup_finish(backup);
      fail(failure.arg(QStringLiteral("备份已中止")));
    }
    code = sqlite3_backup_step(backup, kPagesPerStep);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) QThread::msleep(50);
  } while (code == SQLITE_OK || code == SQLITE_BUSY || code == SQLITE_LOCKED);
  const int finished = sqlite3_backup_finish(backup);
  if (code != SQLITE_DONE) fail(failure.arg(engineText(to, code)));
  if (finished != SQLITE_OK) fail(failure.arg(engineText(to, finished)));
}

}  // namespace

namespace {

void copyToFile(const QString& source, const QString& target, const std::atomic<bool>* stop,
                FinishedFile::Place place) {
  const QString failure =
      QStringLiteral("无法写入备份文件%1：%2").arg(QDir::toNativeSeparators(target));
  if (QFileInfo(target) == QFileInfo(source) ||
      QFileInfo(target).absoluteFilePath().startsWith(QFileInfo(source).absoluteFilePath() +
                                                      QLatin1Char('-')))
    fail(failure.arg(QStringLiteral("这是数据库本身的文件")));
  const Connection from = openSource(source);
  FinishedFile file(target, place);
  {
    // SQLite fills the empty file FinishedFile made, keeping its mode for the journal too.
    const Connection to =
        connect(file.temporaryPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, failure);
    copyPages(from.get(), to.get(), stop, failure);
    // One file that opens anywhere, with nothing beside it to lose.
    exec(to.get(), "PRAGMA journal_mode=DELETE", failure);
    exec(to.get(), "PRAGMA synchronous=FULL", failure);
  }
  file.commit();
}

struct BackupFinisher {
  void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

}  // namespace

void SqliteBackup::toFile(const QString& source, const QString& target,
                          const std::atomic<bool>* stop) {
  copyToFile(source, target, stop, FinishedFile::Place::Replace);
}

void SqliteBackup::toNewFile(const QString& source, const QString& target) {
  copyToFile(source, target, nullptr, FinishedFile::Place::OnlyIfAbsent);
}

void SqliteBackup::intoDatabase(const QString& source, const QString& target,
                                const std::function<void()>& whileLocked, bool sourceChanges) {
  // A source that changes meanwhile is read afresh by the step that copies the pages: the
  // engine starts a copy over when its source was written by another connection.
  const Connection from =
      sourceChanges
          ? connect(source, SQLITE_OPEN_READONLY,
                    QStringLiteral("无法读取数据库%1：%2").arg(QDir::toNativeSeparators(source)))
          : openSource(source);
  const QString failure =
      QStringLiteral("无法恢复到数据库%1：%2").arg(QDir::toNativeSeparators(target));
  if (!QFileInfo(target).isFile()) fail(failure.arg(QStringLiteral("文件不存在")));
  const Connection to = connect(target, SQLITE_OPEN_READWRITE, failure);
  exec(to.get(), "PRAGMA synchronous=FULL", failure);
  std::unique_ptr<sqlite3_backup, BackupFinisher> backup(
      sqlite3_backup_init(to.get(), "main", from.get(), "main"));
  if (!backup) fail(failure.arg(engineText(to.get(), sqlite3_errcode(to.get()))));
  // A step of no pages takes the target's write lock and keeps it until the copy ends: nothing
  // another desk commits can come between what whileLocked saw and the replacement.
  int code = SQLITE_OK;
  for (int pages : {0, -1}) {
    for (int tries = 0; tries < 200; ++tries) {
      code = sqlite3_backup_step(backup.get(), pages);
      if (code != SQLITE_BUSY && code != SQLITE_LOCKED) break;
      QThread::msleep(50);
    }
    if (code != SQLITE_OK) break;
    if (whileLocked) whileLocked();
  }
  // All pages at once: the target changes in one transaction, whole or not at all.
  const int finished = sqlite3_backup_finish(backup.release());
  if (code != SQLITE_DONE) fail(failure.arg(engineText(to.get(), code)));
  if (finished != SQLITE_OK) fail(failure.arg(engineText(to.get(), finished)));
}
