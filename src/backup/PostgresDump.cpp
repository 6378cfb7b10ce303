/*
 * Runs pg_dump as a child process that writes into FinishedFile's temporary path. The child gets
 * the connection details through a cleaned environment. The result takes the target's place only
 * if pg_dump exits with code 0. If anything throws before commit, the FinishedFile destructor
 * removes the partial file.
 */
#include "backup/PostgresDump.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <stdexcept>

#include "backup/FinishedFile.h"

namespace {

[[noreturn]] void fail(const QString& text) {
  throw std::runtime_error(text.toStdString());
}

}  // namespace

void PostgresDump::toFile(const DatabaseLocation& location, const QString& target) {
  // pg_dump is looked up on PATH, and an empty result means it is not installed there.
  const QString program = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
  if (program.isEmpty())
    fail(QStringLiteral("未找到 pg_dump：备份 PostgreSQL 数据库需要先安装 postgresql-client"));
  FinishedFile file(target);
  QStringList args = {QStringLiteral("--no-password"), QStringLiteral("--file"),
                      file.temporaryPath()};
  // The comparison ignores case, so "backup.SQL" is also written as plain SQL.
  args << (target.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive)
               ? QStringLiteral("--format=plain")
               : QStringLiteral("--format=custom"));
  // Where to connect goes through the environment, which other users cannot read as they can
  // a command line, and where libpq never reads the database name as a connection string.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Inherited PG variables are removed first so that a field left empty in location falls to
  // libpq's default instead of whatever the user's shell set. PGSERVICE and PGHOSTADDR are removed
  // too, because either could redirect the connection.
  for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE", "PGSERVICE"})
    environment.remove(QString::fromLatin1(name));
  if (!location.host.isEmpty()) environment.insert(QStringLiteral("PGHOST"), location.host);
  if (location.port > 0)
    environment.insert(QStringLiteral("PGPORT"), QString::number(location.port));
  if (!location.user.isEmpty()) environment.insert(QStringLiteral("PGUSER"), location.user);
  environment.insert(QStringLiteral("PGDATABASE"), location.databaseName);

  QProcess dump;
  dump.setProcessEnvironment(environment);
  dump.setProcessChannelMode(QProcess::SeparateChannels);
  dump.start(program, args);
  if (!dump.waitForStarted()) fail(QStringLiteral("无法启动 pg_dump：%1").arg(dump.errorString()));
  // pg_dump gets end-of-input on stdin at once. Together with --no-password, this means it never
  // waits for a typed password.
  dump.closeWriteChannel();
  // The wait is -1, meaning no timeout, so a large dump is never cut off.
  dump.waitForFinished(-1);
  if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
    // stderr is read only after exit, and errorString is used when pg_dump printed nothing.
    const QString reason = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
    fail(QStringLiteral("pg_dump 备份 %1 失败：%2")
             .arg(location.display(), reason.isEmpty() ? dump.errorString() : reason));
  }
  file.commit();
}
