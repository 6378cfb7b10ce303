#include "import/WorkbookReader.h"

#include "import/CompoundFile.h"
#include "import/WorkbookError.h"

namespace WorkbookReader {

BiffWorkbook read(const QByteArray& file) {
  const CompoundFile container(file);
  // Report writers and older tools name the stream Book whatever version its records are:
  // the BOF record, not the name, says which. Files written for Excel 97 and 5.0/95 together
  // keep both, the newer one in Workbook.
  auto stream = container.stream(QStringLiteral("Workbook"));
  if (!stream) stream = container.stream(QStringLiteral("Book"));
  if (!stream) throw WorkbookError(WorkbookError::Reason::NotAWorkbook, "no workbook stream");
  return BiffWorkbook(*stream, file);
}

}  // namespace WorkbookReader
