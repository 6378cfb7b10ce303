#include "import/Fixtures.h"

#include <QFile>

namespace Fixtures {

QString path(const QString& name) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/tests/fixtures/") + name;
}

QByteArray bytes(const QString& name) {
  QFile file(path(name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  return file.readAll();
}

}  // namespace Fixtures
