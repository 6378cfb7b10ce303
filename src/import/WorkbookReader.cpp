#include "import/WorkbookReader.h"

#include "import/CompoundFile.h"
#include "import/WorkbookError.h"

namespace WorkbookReader {

BiffWorkbook read(const QByteArray& file) {
  const CompoundFile container(file);
  if (auto stream = container.stream(QStringLiteral("Workbook")))
    return BiffWorkbook(*stream, file);
  if (container.stream(QStringLiteral("Book")))
    throw WorkbookError(WorkbookError::Reason::OldFormat, "Excel 5/95 workbook");
  throw WorkbookError(WorkbookError::Reason::NotAWorkbook, "no workbook stream");
}

}  // namespace WorkbookReader
