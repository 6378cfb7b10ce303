/*
 * Keeps a rolling set of dated SQLite copies in a backups folder beside the database. backups
 * lists the finished copies in day order, and isDue compares the newest of them with today. make
 * writes the copy, prunes, and then logs it. prune first clears temporaries left by stopped
 * writers, then removes the oldest copies beyond kKept.
 */
#include "backup/DailyBackups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

#include "backup/BackupLog.h"
#include "backup/FinishedFile.h"
#include "backup/SqliteBackup.h"
#include "data/OutputFile.h"
#include "data/PrivateFiles.h"

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

}  // namespace

DailyBackups::DailyBackups(const QString& databasePath, const QString& account)
    : database_(QFileInfo(databasePath).absoluteFilePath()), account_(account) {}

QString DailyBackups::folder() const {
  return QFileInfo(database_).dir().filePath(QStringLiteral("backups"));
}

// With database /data/Velmora.db the prefix is "Velmora-". For "Velmora-2026-12-08.db", mid(8, 10)
// gives "2026-12-08". A name that does not fit returns an invalid QDate.
QDate DailyBackups::dayOf(const QString& fileName) const {
  const QString prefix = QFileInfo(database_).completeBaseName() + QLatin1Char('-');
  if (!fileName.startsWith(prefix) || !fileName.endsWith(QLatin1String(".db"))) return {};
  return QDate::fromString(fileName.mid(prefix.size(), kDayFormat.size()), kDayFormat);
}

QStringList DailyBackups::backups() const {
  QStringList found;
  const QDir dir(folder());
  // Names sort by day; temporary files are hidden and never listed.
  for (const QString& name : dir.entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
    if (dayOf(name).isValid() &&
        name.size() == QFileInfo(database_).completeBaseName().size() + kDayFormat.size() + 4)
      found << dir.filePath(name);
  return found;
}

bool DailyBackups::isDue(const QDate& today) const {
  const QStringList existing = backups();
  // A newest copy dated after today, for example after the clock was set back, makes this false.
  return existing.isEmpty() || dayOf(QFileInfo(existing.last()).fileName()) < today;
}

QString DailyBackups::make(const QDate& today, const std::atomic<bool>* stop) const {
  // The folder is the owner's only, as are the copies in it.
  if (!PrivateFiles::createFolder(folder()))
    throw std::runtime_error(
        OutputFile::failure(folder(), QStringLiteral("无法创建备份文件夹")).toStdString());
  const QString target = QDir(folder()).filePath(
      QStringLiteral("%1-%2.db")
          .arg(QFileInfo(database_).completeBaseName(), today.toString(kDayFormat)));
  SqliteBackup::toFile(database_, target, stop);
  DatabaseLocation location;
  location.engine = DatabaseLocation::Engine::Sqlite;
  location.path = database_;
  // Pruning and logging come after the copy is on disk, so if the log throws, the copy and the
  // pruning remain.
  prune();
  BackupLog::backedUp(location, target, account_);
  return target;
}

void DailyBackups::prune() const {
  // Copies stopped midway (the program killed, the machine switched off) are dropped too.
  FinishedFile::removeAbandoned(folder(),
                                [this](const QString& name) { return dayOf(name).isValid(); });
  // With 15 copies listed, takeFirst removes the oldest one and leaves 14.
  QStringList existing = backups();
  while (existing.size() > kKept) QFile::remove(existing.takeFirst());
}
