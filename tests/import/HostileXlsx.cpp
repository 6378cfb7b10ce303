/*
 * Writes minimal spreadsheet packages for import tests. write zips a root relationship, a workbook
 * listing one sheet named T_PERSON, the workbook relationships, a worksheet wrapped around
 * caller-supplied sheet data and, when given, a shared-string table. personRows builds sheet data
 * of inline-string rows keyed by number, optionally in reverse document order or reaching the last
 * column.
 */
#include "import/HostileXlsx.h"

#include <minizip/zip.h>

#include <QFile>
#include <QList>
#include <utility>

namespace HostileXlsx {
namespace {

const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Uses inline strings so the cells carry their own text and need no shared-string part.
QByteArray inlineCell(const QByteArray& reference, const QByteArray& text) {
  return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

}  // namespace

bool write(const QString& path, const QByteArray& sheetData, const QByteArray& sharedStrings) {
  const QByteArray rel = QByteArray(kRelationships) + '/';
  QList<std::pair<QByteArray, QByteArray>> parts{
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + QByteArray(kMain) + "\" xmlns:r=\"" +
                              QByteArray(kRelationships) +
                              "\"><sheets><sheet name=\"T_PERSON\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
           rel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + QByteArray(kMain) + "\"><sheetData>" +
                                       sheetData + "</sheetData></worksheet>"},
  };
  // The shared-string part is added only for non-empty input, while the workbook relationships
  // always point at it.
  if (!sharedStrings.isEmpty())
    parts.append({"xl/sharedStrings.xml",
                  "<sst xmlns=\"" + QByteArray(kMain) + "\">" + sharedStrings + "</sst>"});
  QFile::remove(path);
  zipFile archive = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!archive) return false;
  // Once one step fails, && skips the remaining parts, but zipClose still runs so the archive
  // handle is released; the result is false if either the parts or the close failed.
  bool written = true;
  for (const auto& [name, text] : parts) {
    zip_fileinfo info{};
    written = written &&
              zipOpenNewFileInZip(archive, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_BEST_SPEED) == ZIP_OK &&
              zipWriteInFileInZip(archive, text.constData(), unsigned(text.size())) == ZIP_OK &&
              zipCloseFileInZip(archive) == ZIP_OK;
  }
  return zipClose(archive, nullptr) == ZIP_OK && written;
}

// Row numbers are index + 1: the header uses index 0 and so row 1, and key k lands in row k + 1.
QByteArray personRows(int rows, bool descending, bool lastColumn) {
  const auto row = [&](int index, const QList<QByteArray>& texts) -> QByteArray {
    const QByteArray number = QByteArray::number(index + 1);
    QByteArray cells;
    for (int column = 0; column < texts.size(); ++column)
      if (!texts.at(column).isEmpty())
        cells += inlineCell(QByteArray(1, char('A' + column)) + number, texts.at(column));
    // XFD is the last column a worksheet allows.
    if (lastColumn) cells += inlineCell("XFD" + number, "x");
    return "<row r=\"" + number + "\">" + cells + "</row>";
  };
  QList<QByteArray> header;
  for (int column = 0; column < 20; ++column) header << "列" + QByteArray::number(column + 1);
  QByteArray data;
  data.reserve(qsizetype(rows) * (lastColumn ? 160 : 120));
  if (!descending) data += row(0, header);
  for (int i = 0; i < rows; ++i) {
    // For example, rows = 3 descending emits keys 3, 2, 1 as rows 4, 3, 2, then the header as row
    // 1.
    const int key = descending ? rows - i : i + 1;
    // Only columns A and B are filled; the empty strings padding the list to twenty produce no
    // cells.
    QList<QByteArray> texts{QByteArray::number(key), "张" + QByteArray::number(key)};
    while (texts.size() < 20) texts << QByteArray();
    data += row(key, texts);
  }
  if (descending) data += row(0, header);
  return data;
}

}  // namespace HostileXlsx
