#include "import/WorkbookReader.h"

#include <QtEndian>

#include "import/Biff5Stream.h"
#include "import/CompoundFile.h"
#include "import/WorkbookError.h"

namespace WorkbookReader {
namespace {

constexpr quint16 kBof = 0x0809;

// Excel 2.x to 4.0 wrote their records straight to the file, starting with a BOF record.
bool isBareOldWorkbook(const QByteArray& file) {
  if (file.size() < 8) return false;
  const quint16 type = qFromLittleEndian<quint16>(file.constData());
  const quint16 size = qFromLittleEndian<quint16>(file.constData() + 2);
  return (type == 0x0009 || type == 0x0209 || type == 0x0409 || type == kBof) && size >= 4 &&
         size <= 16;
}

// The BOF record's version: 0x0600 for Excel 97-2003, 0x0500 for Excel 5.0/95.
quint16 version(const QByteArray& stream) {
  if (stream.size() < 6 || qFromLittleEndian<quint16>(stream.constData()) != kBof) return 0;
  return qFromLittleEndian<quint16>(stream.constData() + 4);
}

}  // namespace

BiffWorkbook read(const QByteArray& file) {
  if (!CompoundFile::hasSignature(file) && isBareOldWorkbook(file))
    throw WorkbookError(WorkbookError::Reason::OldFormat, "Excel 2.x-4.0 workbook");
  const CompoundFile container(file);
  // A password-protected .xlsx is a compound file holding the encrypted package.
  if (container.stream(QStringLiteral("EncryptionInfo")))
    throw WorkbookError(WorkbookError::Reason::Encrypted, "encrypted package");
  // Report writers and older tools name the stream Book whatever version its records are:
  // the BOF record, not the name, says which. Files written for Excel 97 and 5.0/95 together
  // keep both, the newer one in Workbook.
  auto stream = container.stream(QStringLiteral("Workbook"));
  if (!stream) stream = container.stream(QStringLiteral("Book"));
  if (!stream) throw WorkbookError(WorkbookError::Reason::NotAWorkbook, "no workbook stream");
  if (version(*stream) == 0x0500) return BiffWorkbook(Biff5Stream::toBiff8(*stream));
  return BiffWorkbook(*stream, file);
}

}  // namespace WorkbookReader
