#include "import/PersonSheet.h"

#include <QFile>
#include <QFileInfo>

#include "import/ImportError.h"
#include "import/WorkbookError.h"
#include "import/WorkbookReader.h"

namespace PersonSheet {

QList<SheetRow> load(const QString& path) {
  if (path.isEmpty()) throw ImportError(QStringLiteral("请先在文件列表中选择要导入的Excel文件。"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw ImportError(QStringLiteral("无法打开文件%1：%2").arg(path, file.errorString()));
  return fromBytes(file.readAll(), QFileInfo(path).fileName());
}

QList<SheetRow> fromBytes(const QByteArray& file, const QString& fileName) {
  Sheet sheet;
  try {
    const BiffWorkbook workbook = WorkbookReader::read(file);
    const int index = workbook.findSheet(kSheetName);
    if (index < 0)
      throw ImportError(
          QStringLiteral("工作簿%1中没有工作表%2，没有导入任何数据。").arg(fileName, kSheetName));
    sheet = workbook.readSheet(index);
  } catch (const WorkbookError& error) {
    switch (error.reason()) {
      case WorkbookError::Reason::NotAWorkbook:
        throw ImportError(
            QStringLiteral("%1不是Excel 97-2003工作簿(.xls)，没有导入任何数据。").arg(fileName));
      case WorkbookError::Reason::OldFormat:
        throw ImportError(QStringLiteral("%1是Excel 95或更早版本的工作簿，请在Excel中另存为"
                                         "Excel 97-2003工作簿后再导入。")
                              .arg(fileName));
      case WorkbookError::Reason::Encrypted:
        throw ImportError(
            QStringLiteral("工作簿%1设有密码保护，请去掉密码后再导入。").arg(fileName));
      case WorkbookError::Reason::Damaged:
        break;
    }
    throw ImportError(
        QStringLiteral("工作簿%1已损坏或不完整，无法读取，没有导入任何数据。").arg(fileName));
  }
  if (sheet.columnCount < kColumns)
    throw ImportError(QStringLiteral("工作表%1只有%2列，导入需要%3列，没有导入任何数据。")
                          .arg(kSheetName)
                          .arg(sheet.columnCount)
                          .arg(kColumns));

  // The first row holding a value is the header.
  QList<SheetRow> rows;
  rows.reserve(sheet.rows.size());
  const int header = sheet.rows.first().index;
  int next = header + 1;
  for (qsizetype i = 1; i < sheet.rows.size(); ++i) {
    SheetRow& row = sheet.rows[i];
    for (; next < row.index; ++next) rows.append(SheetRow{next, {}});
    rows.append(std::move(row));
    next = rows.last().index + 1;
  }
  return rows;
}

}  // namespace PersonSheet
