/*
 * Builds every XML part of a one-sheet SpreadsheetML workbook except the rows themselves: the
 * fixed package parts, and the sheet's opening and closing, between which the caller writes its
 * rows. The parts refer to each other by path and id, so they must agree. The content types name
 * each part's path. The package's rId1 leads to xl/workbook.xml. The workbook's sheet points at
 * its own rId1, which leads to worksheets/sheet1.xml, the path kSheetPart gives. Cells pick their
 * format by index into cellXfs, so the order of the xf entries in styles() must stay that of
 * XlsxParts::Style.
 */
#include "exporting/XlsxParts.h"

#include <QDateTime>

namespace XlsxParts {
namespace {

// Put before every part, the sheet's opening included.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kDocumentRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Escapes &, <, > and " through toHtmlEscaped, and the apostrophe by hand, so a sheet name cannot
// close its attribute. For example, Tom's "A" & B becomes Tom&apos;s &quot;A&quot; &amp; B.
QByteArray attributeText(const QString& value) {
  return value.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;")).toUtf8();
}

// Each Override must name a path that packageParts() or kSheetPart really writes, or the part gets
// no type of its own.
QByteArray contentTypes() {
  const QByteArray type = "application/vnd.openxmlformats-officedocument.";
  return kDeclaration +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
         type +
         "spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
         type +
         "spreadsheetml.worksheet+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" ContentType=\"" +
         type +
         "spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" ContentType=\"" +
         type + "extended-properties+xml\"/></Types>";
}

// The id and the target go in unescaped; the only callers pass fixed literals.
QByteArray relationship(const char* id, const QByteArray& type, const char* target) {
  return QByteArray("<Relationship Id=\"") + id + "\" Type=\"" + type + "\" Target=\"" + target +
         "\"/>";
}

// The package's root relationships: the workbook as the main document, plus the two property
// parts.
QByteArray packageRelationships() {
  return kDeclaration + "<Relationships xmlns=\"" + kPackageRelationships + "\">" +
         relationship("rId1", kDocumentRelationships + "/officeDocument", "xl/workbook.xml") +
         relationship("rId2", kPackageRelationships + "/metadata/core-properties",
                      "docProps/core.xml") +
         relationship("rId3", kDocumentRelationships + "/extended-properties", "docProps/app.xml") +
         "</Relationships>";
}

QByteArray coreProperties() {
  // Taken once, so created and modified carry the same UTC time, in ISO 8601 form without
  // fractions of a second.
  const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
  return kDeclaration +
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
         now +
         "</dcterms:created>"
         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" +
         now + "</dcterms:modified></cp:coreProperties>";
}

QByteArray appProperties() {
  return kDeclaration +
         "<Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
         "<Application>Velmora</Application></Properties>";
}

// The one sheet's r:id="rId1" is resolved through workbookRelationships(), where rId1 is the
// worksheet. Only the sheet name comes from the caller, which is why it alone is escaped.
QByteArray workbook(const QString& sheetName) {
  return kDeclaration + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kDocumentRelationships +
         "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" +
         attributeText(sheetName) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

QByteArray workbookRelationships() {
  return kDeclaration + "<Relationships xmlns=\"" + kPackageRelationships + "\">" +
         relationship("rId1", kDocumentRelationships + "/worksheet", "worksheets/sheet1.xml") +
         relationship("rId2", kDocumentRelationships + "/styles", "styles.xml") +
         "</Relationships>";
}

// The cell formats, in the order of Style: none, the short date, text.
QByteArray styles() {
  // Defines custom number format 164 as yyyy-m-d. cellXfs index 1 applies it, and index 2 applies
  // built-in format 49. Adding or reordering xf entries changes what the Style numbers written
  // into cells mean.
  return kDeclaration + "<styleSheet xmlns=\"" + kMain +
         "\">"
         "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-m-d\"/></numFmts>"
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family "
         "val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
         "</borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"3\">"
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
         "applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
         "applyNumberFormat=\"1\"/>"
         "</cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
         "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
}

// A width in characters as Excel stores it: whole pixels of a 7-pixel digit, with 5 pixels of
// padding, in 256ths of a character.
double storedWidth(int characters) {
  // Reproduces the stored width. For 10 characters: (10·7 + 5) / 7 · 256 = 2742.857…, which is cut
  // to 2742, then divided by 256 to give 10.7109375.
  constexpr double kDigit = 7;
  constexpr double kPadding = 5;
  return static_cast<int>((characters * kDigit + kPadding) / kDigit * 256.0) / 256.0;
}

}  // namespace

// The sheet itself is not among these. The writer adds it as its own entry after these, under
// kSheetPart.
QVector<Part> packageParts(const QString& sheetName) {
  return {{"[Content_Types].xml", contentTypes()},
          {"_rels/.rels", packageRelationships()},
          {"docProps/app.xml", appProperties()},
          {"docProps/core.xml", coreProperties()},
          {"xl/workbook.xml", workbook(sheetName)},
          {"xl/_rels/workbook.xml.rels", workbookRelationships()},
          {"xl/styles.xml", styles()}};
}

// Column numbers are 1-based, and each <col> covers exactly one column (min = max).
QByteArray sheetStart(const QVector<TableColumn>& columns) {
  QByteArray xml = kDeclaration + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" +
                   kDocumentRelationships +
                   "\"><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/>"
                   "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  QByteArray widths;
  for (int i = 0; i < columns.size(); ++i) {
    // A width of 0 or below keeps the reader's default, and no <col> is written for that column.
    if (columns.at(i).width <= 0) continue;
    const QByteArray number = QByteArray::number(i + 1);
    widths += "<col min=\"" + number + "\" max=\"" + number + "\" width=\"" +
              QByteArray::number(storedWidth(columns.at(i).width), 'g', 10) +
              "\" customWidth=\"1\"/>";
  }
  // Leaves the whole <cols> element out when no column has a width, instead of writing it empty.
  if (!widths.isEmpty()) xml += "<cols>" + widths + "</cols>";
  // Ends inside an open <sheetData>. Rows are appended after this, and sheetEnd() must close it.
  return xml + "<sheetData>";
}

QByteArray sheetEnd() {
  return "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
         "header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

}  // namespace XlsxParts
