/*
 * Opens the main database at start-up, showing an error box for every failure and returning an
 * Outcome, so the caller only decides whether to go on.
 */
#include "shell/StartupDatabase.h"

#include <QDir>
#include <QFileInfo>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "shell/Messages.h"

namespace StartupDatabase {
namespace {

// Every error path ends here, so Failed always means the clerk has already been told why.
Outcome fail(const QString& text) {
  Messages::show(text, QStringLiteral("错误"), Messages::Buttons::Ok, Messages::Icon::Critical);
  return Outcome::Failed;
}

// A file named on the command line that is not there yet: a new, empty register if wanted.
Outcome offerNewRegister(const DatabaseLocation& location) {
  const QFileInfo file(location.path);
  const QString folder = QDir::toNativeSeparators(file.absolutePath());
  // The folder and the write permission are checked before asking, so the clerk is never offered a
  // register that cannot be made.
  if (!file.dir().exists())
    return fail(
        QStringLiteral("无法创建数据库 %1\n\n文件夹 %2 不存在。").arg(location.display(), folder));
  if (!QFileInfo(file.absolutePath()).isWritable())
    return fail(QStringLiteral("无法创建数据库 %1\n\n没有在文件夹 %2 中写入文件的权限。")
                    .arg(location.display(), folder));
  const Messages::Answer answer =
      Messages::show(QStringLiteral("数据库文件 %1 不存在。\n\n是否在此创建一个新的空数据库？")
                         .arg(location.display()),
                     QStringLiteral("提示"), Messages::Buttons::YesNo, Messages::Icon::Question);
  // No, or closing the box, creates nothing.
  if (answer != Messages::Answer::Yes) return Outcome::Declined;
  try {
    Database::openMain(location, Database::Missing::Create);
  } catch (const DatabaseError& failure) {
    return fail(
        QStringLiteral("无法创建数据库 %1\n\n%2").arg(location.display(), failure.message()));
  }
  return Outcome::Opened;
}

}  // namespace

Outcome open(const DatabaseLocation& location) {
  // Only a SQLite file named explicitly and absent on disk leads to the offer; the default
  // location and other engines go straight to openMain.
  if (location.engine == DatabaseLocation::Engine::Sqlite && !location.isDefault &&
      !QFileInfo::exists(location.path))
    return offerNewRegister(location);
  try {
    Database::openMain(location);
  } catch (const DatabaseError& failure) {
    return fail(
        QStringLiteral("无法打开数据库 %1\n\n%2").arg(location.display(), failure.message()));
  }
  return Outcome::Opened;
}

}  // namespace StartupDatabase
