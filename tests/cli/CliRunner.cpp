/*
 * Runs velmora-cli from the build folder with the given arguments and returns its exit code and
 * both outputs, decoded as UTF-8.
 */
#include "cli/CliRunner.h"

#include <QProcess>

#include "support/Patience.h"
#include "support/TestPaths.h"

CliResult runCli(const QStringList& args, const QByteArray& input) {
  QProcess process;
  process.start(TestPaths::buildDir() + QStringLiteral("/velmora-cli"), args);
  process.waitForStarted(Patience::kHangMilliseconds);
  if (!input.isEmpty()) process.write(input);
  // Closing standard input lets a command that reads input see its end instead of waiting until
  // the hang limit.
  process.closeWriteChannel();
  process.waitForFinished(Patience::kHangMilliseconds);
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}
