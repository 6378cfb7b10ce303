/*
 * Loads the committed fixture workbooks from the source tree and rewrites the row and column
 * fields of their cell records in place.
 */
#include "import/Fixtures.h"

#include <QFile>
#include <QtEndian>

#include "support/TestPaths.h"

namespace Fixtures {

QString path(const QString& name) {
  return TestPaths::sourceDir() + QStringLiteral("/tests/fixtures/") + name;
}

QByteArray bytes(const QString& name) {
  QFile file(path(name));
  // A missing fixture ends the test run instead of yielding empty bytes.
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  return file.readAll();
}

QByteArray withCells(const QString& name, const std::function<void(CellRecord&)>& change) {
  QByteArray file = bytes(name);
  // Each record size is six bytes of row, column and format plus the value: 6 + 4 for a
  // shared-text index and 6 + 8 for a double.
  for (const auto& [type, size] :
       {std::pair{CellRecord::SharedText, 10}, std::pair{CellRecord::Number, 14}}) {
    char header[4];
    qToLittleEndian<quint16>(type, header);
    qToLittleEndian<quint16>(quint16(size), header + 2);
    const QByteArray pattern(header, 4);
    for (qsizetype at = file.indexOf(pattern); at >= 0; at = file.indexOf(pattern, at + 1)) {
      char* data = file.data() + at + 4;
      CellRecord record{type, qFromLittleEndian<quint16>(data),
                        qFromLittleEndian<quint16>(data + 2), data + 6};
      change(record);
      qToLittleEndian<quint16>(quint16(record.row), data);
      qToLittleEndian<quint16>(quint16(record.column), data + 2);
    }
  }
  return file;
}

}  // namespace Fixtures
