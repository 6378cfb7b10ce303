#include "backup/PostgresDump.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

#include "backup/FinishedFile.h"

namespace {

[[noreturn]] void fail(const QString& text) {
  throw std::runtime_error(text.toStdString());
}

}  // namespace

void PostgresDump::toFile(const DatabaseLocation& location, const QString& target) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
  if (program.isEmpty())
    fail(QStringLiteral("未找到 pg_dump：备份 PostgreSQL 数据库需要先安装 postgresql-client"));
  FinishedFile file(target);
  QStringList args = {QStringLiteral("--no-password"), QStringLiteral("--file"),
                      file.temporaryPath()};
  args << (target.endsWith(QLatin1String(".sql"), Qt::CaseInsensitive)
               ? QStringLiteral("--format=plain")
               : QStringLiteral("--format=custom"));
  if (!location.host.isEmpty()) args << QStringLiteral("--host") << location.host;
  if (location.port > 0) args << QStringLiteral("--port") << QString::number(location.port);
  if (!location.user.isEmpty()) args << QStringLiteral("--username") << location.user;
  args << QStringLiteral("--dbname") << location.databaseName;

  QProcess dump;
  dump.setProcessChannelMode(QProcess::SeparateChannels);
  dump.start(program, args);
  if (!dump.waitForStarted()) fail(QStringLiteral("无法启动 pg_dump：%1").arg(dump.errorString()));
  dump.closeWriteChannel();
  dump.waitForFinished(-1);
  if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
    const QString reason = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
    fail(QStringLiteral("pg_dump 备份 %1 失败：%2")
             .arg(location.display(), reason.isEmpty() ? dump.errorString() : reason));
  }
  file.commit();
}
