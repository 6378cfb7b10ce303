#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "exporting/TableWriter.h"

// The parts of a one-sheet Excel 2007 workbook around its sheet data, as XML: the package's
// content types and relationships, the workbook, its styles, and the sheet's opening and close.
namespace XlsxParts {

// Cell styles the sheet refers to by number (their order in styles()).
enum Style { kDefaultStyle = 0, kDateStyle = 1, kTextStyle = 2 };

struct Part {
  const char* name;
  QByteArray xml;
};

// Every part but the sheet, in the order they are written.
QVector<Part> packageParts(const QString& sheetName);

// The sheet up to its first row: the columns' widths, in characters (0 for the default).
QByteArray sheetStart(const QVector<TableColumn>& columns);
QByteArray sheetEnd();

constexpr const char* kSheetPart = "xl/worksheets/sheet1.xml";

}  // namespace XlsxParts
