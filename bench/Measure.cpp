/*
 * Reads this process's current and peak resident memory from the Linux /proc/self/status text, and
 * times external commands by running each one to completion under Measure::median. The memory
 * readers divide the kB figure by 1024, or return -1 when the file cannot be opened or the field
 * is absent.
 */
#include "Measure.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace Measure {

double residentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(status.readAll());
  const auto match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(text);
  return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

double peakResidentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(status.readAll());
  const auto match = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(text);
  return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

double command(const QString& program, const QStringList& args, int runs, const QByteArray& input) {
  bool failed = false;
  const double ms = median(runs, [&] {
    QProcess process;
    process.start(program, args);
    process.waitForStarted();
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // A non-zero exit in any single run marks the whole measure failed, so the median of the other
    // runs is thrown away.
    if (process.exitCode() != 0) failed = true;
  });
  return failed ? -1 : ms;
}

}  // namespace Measure
