/*
 * Runs the read-workbook.py script on a workbook with the first python3 that completes, and parses
 * its standard output as a JSON object, giving an empty object when none does.
 */
#include "WorkbookReading.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include "support/Patience.h"
#include "support/TestPaths.h"

QJsonObject readWorkbook(const QString& path) {
  // The python3 first on the path may be one without the system's packages.
  for (const QString& python : {QStandardPaths::findExecutable(QStringLiteral("python3")),
                                QStringLiteral("/usr/bin/python3")}) {
    if (python.isEmpty() || !QFileInfo(python).isExecutable()) continue;
    QProcess reader;
    reader.start(
        python,
        {TestPaths::sourceDir() + QStringLiteral("/tests/exporting/read-workbook.py"), path});
    // A timeout or exit code 3 moves on to the next interpreter.
    if (!reader.waitForFinished(Patience::kHangMilliseconds) || reader.exitCode() == 3) continue;
    // Any other failure is only warned about; its output is still parsed.
    if (reader.exitCode() != 0) qWarning("%s", reader.readAllStandardError().constData());
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
  }
  return {};
}
