// libFuzzer entry for the workbook readers (built with -DVELMORA_FUZZ=ON and clang): .xls, .xlsx
// and .csv. Any input must end in a sheet (read whole and row by row) or a WorkbookError, without
// sanitizer findings.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "import/BiffWorkbook.h"
#include "import/CsvSheet.h"
#include "import/WorkbookError.h"
#include "import/WorkbookReader.h"
#include "import/XlsxWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const BiffWorkbook workbook = WorkbookReader::read(bytes);
    for (int i = 0; i < workbook.sheetNames().size(); ++i) {
      try {
        workbook.readSheet(i);
      } catch (const WorkbookError&) {
      }
      workbook.streamSheet(i, [](SheetRow&&) {});
    }
  } catch (const WorkbookError&) {
  }
  try {
    const XlsxWorkbook workbook(bytes);
    for (int i = 0; i < workbook.sheetNames().size(); ++i)
      workbook.streamSheet(i, [](SheetRow&&) {});
  } catch (const WorkbookError&) {
  }
  try {
    CsvSheet::stream(bytes, [](SheetRow&&) {});
  } catch (const WorkbookError&) {
  }
  return 0;
}
