// libFuzzer entry for the Access file reader (built with -DVELMORA_FUZZ=ON and clang): any
// input must end in its tables' rows read whole or in a MigrationError, without sanitizer
// findings in the reader.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "migrate/AccessFile.h"
#include "migrate/MigrationError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const AccessFile file(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                          QStringLiteral("fuzz.mdb"));
    for (const QString& table : file.tables()) {
      file.rowCountOf(table);
      file.read(table, file.columnsOf(table), [](const QVariantList&) {});
    }
  } catch (const MigrationError&) {
  }
  return 0;
}
