/*
 * Tests the workbook importers: the binary reader (WorkbookReader::read giving a BiffWorkbook),
 * XlsxWorkbook and CsvSheet, run against fixture files and against bytes changed on purpose.
 * Helpers in the anonymous namespace build the inputs. personSheet opens a fixture at its T_PERSON
 * sheet. rowsOutOfOrder and rowSplit rewrite a fixture's cell records. workbookWithSheet packs one
 * worksheet part into a zip archive with libzip. readAnything feeds arbitrary bytes to every
 * reader. A whole-sheet read is the reference that streamed rows are checked against through
 * sameRows, and each slot with a _data companion runs once per row added there.
 */
#include <iconv.h>
#include <zip.h>
#include <QDir>
#include <QRandomGenerator>
#include <QtTest>
#include <optional>

#include "import/BiffWorkbook.h"
#include "import/CodePage.h"
#include "import/CsvSheet.h"
#include "import/Fixtures.h"
#include "import/WorkbookError.h"
#include "import/WorkbookReader.h"
#include "import/XlsxWorkbook.h"

namespace {

// Exceptions from reading the fixture propagate to the caller, which lets
// readsRecordShapesOfOtherWriters turn them into a failure with the error's message.
Sheet personSheet(const QString& fixture) {
  const BiffWorkbook workbook = WorkbookReader::read(Fixtures::bytes(fixture));
  const int index = workbook.findSheet(QStringLiteral("T_PERSON"));
  // qFatal ends the whole test process, not just the current row, so a fixture lacking T_PERSON
  // stops every later test as well.
  if (index < 0) qFatal("no T_PERSON in %s", qPrintable(fixture));
  return workbook.readSheet(index);
}

// Rows are compared by position, then by index and cell count, then cell by cell on kind, text and
// date only; the first difference returns false, and two empty lists compare equal.
bool sameRows(const QList<SheetRow>& a, const QList<SheetRow>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    // Because rows are matched by position, the same rows delivered in another order compare
    // unequal; streamsTheSheetRowByRow relies on this to tell in-order streams from the rest.
    if (a.at(i).index != b.at(i).index || a.at(i).cells.size() != b.at(i).cells.size())
      return false;
    for (qsizetype c = 0; c < a.at(i).cells.size(); ++c) {
      const SheetCell &x = a.at(i).cells.at(c), &y = b.at(i).cells.at(c);
      if (x.kind != y.kind || x.text != y.text || x.date != y.date) return false;
    }
  }
  return true;
}

// Every way a reader may end on bad input: a value or a WorkbookError, nothing else. A sheet
// read row by row fails as the whole sheet does, and when its rows came in order they are the
// whole sheet's rows.
void readAnything(const QByteArray& bytes) {
  // A workbook that fails to open skips the per-sheet checks; the other two readers still get the
  // same bytes below.
  try {
    const BiffWorkbook workbook = WorkbookReader::read(bytes);
    for (int i = 0; i < workbook.sheetNames().size(); ++i) {
      // Left empty when readSheet throws, so the streaming result below can be checked against
      // whether the whole read succeeded.
      std::optional<Sheet> whole;
      try {
        whole = workbook.readSheet(i);
      } catch (const WorkbookError&) {
      }
      QList<SheetRow> streamed;
      try {
        const SheetStreamEnd end =
            workbook.streamSheet(i, [&](SheetRow&& row) { streamed << std::move(row); });
        // QVERIFY and QCOMPARE here only return from readAnything on failure, so callers check
        // QTest::currentTestFailed afterwards.
        QVERIFY(whole);
        QCOMPARE(end.columnCount, whole->columnCount);
        // Out-of-order streams deliver rows as stored, so only in-order ones must equal the whole
        // sheet's rows.
        if (end.inOrder) QVERIFY(sameRows(streamed, whole->rows));
      } catch (const WorkbookError&) {
        // Reaching here means streaming threw, which is accepted only if the whole read threw too.
        QVERIFY(!whole);
      }
    }
  } catch (const WorkbookError&) {
  }
  // The XLSX and CSV readers get the bytes whatever their format; only a WorkbookError is caught,
  // so any other exception or a crash fails the test.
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
}

// many-writeexcel.xls with the texts of row 10 moved to row 400, or the last cell of row 200
// moved into row 5: rows a writer may legally store out of order.
QByteArray rowsOutOfOrder() {
  // The fixture's rows are 0 to 300, so row 400 is new and comes after every later row; the
  // streaming test expects 302 streamed rows from it, not in order.
  return Fixtures::withCells(QStringLiteral("many-writeexcel.xls"), [](Fixtures::CellRecord& cell) {
    if (cell.type == Fixtures::CellRecord::SharedText && cell.row == 10) cell.row = 400;
  });
}

QByteArray rowSplit() {
  return Fixtures::withCells(QStringLiteral("many-writeexcel.xls"), [](Fixtures::CellRecord& cell) {
    // Moves only the cell at row 200, column 19; the streaming test expects 302 streamed rows, one
    // more than the whole sheet's 301, and not in order.
    if (cell.row == 200 && cell.column == 19) cell.row = 5;
  });
}

// A workbook of one sheet, T_PERSON, whose part holds `sheet` as it stands.
QByteArray workbookWithSheet(const QByteArray& sheet) {
  // No return value is checked here; the archive's bytes are read back from the in-memory source
  // after zip_close has written them.
  zip_error_t error;
  zip_error_init(&error);
  // An empty in-memory source that zip_open_from_source writes the archive into.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Keeps a reference of its own so zip_close does not free the source; it is freed explicitly at
  // the end.
  zip_source_keep(buffer);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  const auto add = [&](const char* name, const QByteArray& text) {
    // The archive is written only at zip_close, after the temporary QByteArray made from a string
    // literal is gone, so each text is copied into malloc'd memory that zip_source_buffer frees
    // itself (its last argument is 1).
    auto* copy = static_cast<char*>(malloc(size_t(text.size())));
    memcpy(copy, text.constData(), size_t(text.size()));
    zip_file_add(zip, name, zip_source_buffer(zip, copy, zip_uint64_t(text.size()), 1),
                 ZIP_FL_OVERWRITE);
  };
  add("_rels/.rels",
      "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>");
  add("xl/workbook.xml",
      "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"T_PERSON\" r:id=\"rId1\"/></sheets>"
      "</workbook>");
  // The target is resolved relative to xl/, which is why the sheet is added as xl/s.xml.
  add("xl/_rels/workbook.xml.rels",
      "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"s.xml\"/>"
      "</Relationships>");
  add("xl/s.xml", sheet);
  // Writes the archive into buffer; the source is then reopened to read it back.
  zip_close(zip);
  zip_source_open(buffer);
  // Seeking to the end and asking the position gives the archive's size in bytes.
  zip_source_seek(buffer, 0, SEEK_END);
  QByteArray bytes(qsizetype(zip_source_tell(buffer)), Qt::Uninitialized);
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

}  // namespace

// Each private slot is a test function run by QTEST_GUILESS_MAIN, and a slot named X_data supplies
// the rows that slot X is run with.
class WorkbookReaderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void findsTheSheetWhateverItsLetterCase_data();
  void findsTheSheetWhateverItsLetterCase();
  void readsCellsByPositionAsText_data();
  void readsCellsByPositionAsText();
  void readsRecordShapesOfOtherWriters_data();
  void readsRecordShapesOfOtherWriters();
  void emptyCellsHaveNoValue_data();
  void emptyCellsHaveNoValue();
  void zeroLengthTextsAreTexts();
  void readsLargeSharedStringTables();
  void refusesWhatIsNotAWorkbook_data();
  void refusesWhatIsNotAWorkbook();
  void readsExcel95Workbooks_data();
  void readsExcel95Workbooks();
  void codePagesDecodeAsIconvDoesAtOnce();
  void streamsTheSheetRowByRow_data();
  void streamsTheSheetRowByRow();
  void survivesDamagedFiles();
  void readsSheetXmlAsXmlIsWritten_data();
  void readsSheetXmlAsXmlIsWritten();
};

// The index column is where findSheet must find T_PERSON: the lower-case "t_person" at 1 shows the
// match ignores letter case, and -1 means not found.
void WorkbookReaderTest::findsTheSheetWhateverItsLetterCase_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QStringList>("sheets");
  QTest::addColumn<int>("index");
  QTest::newRow("writeexcel, lower case, second")
      << "persons-writeexcel.xls" << QStringList{"说明", "t_person"} << 1;
  QTest::newRow("libreoffice, first")
      << "persons-libreoffice.xls" << QStringList{"T_PERSON", "其他"} << 0;
  QTest::newRow("no such sheet") << "no-sheet-writeexcel.xls" << QStringList{"Sheet1"} << -1;
}

void WorkbookReaderTest::findsTheSheetWhateverItsLetterCase() {
  QFETCH(QString, fixture);
  QFETCH(QStringList, sheets);
  QFETCH(int, index);
  const BiffWorkbook workbook = WorkbookReader::read(Fixtures::bytes(fixture));
  // The names are also compared in stored order, which checks that non-Latin names are decoded.
  QCOMPARE(workbook.sheetNames(), sheets);
  QCOMPARE(workbook.findSheet(QStringLiteral("T_PERSON")), index);
}

void WorkbookReaderTest::readsCellsByPositionAsText_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  // Kinds go into an int column and are compared as ints in the test.
  const int text = int(SheetCell::Kind::Text), number = int(SheetCell::Kind::Number),
            date = int(SheetCell::Kind::Date);
  // Each of the ten rows below is added once per fixture, tagged with the fixture's name first.
  for (const char* fixture : {"persons-writeexcel.xls", "persons-libreoffice.xls"}) {
    auto row = [&](const char* name, int r, int c, int kind, const char* value) {
      QTest::addRow("%s %s", fixture, name)
          << fixture << r << c << kind << QString::fromUtf8(value);
    };
    row("header", 0, 17, text, "证件号码");
    row("quote kept", 1, 1, text, "O'Brien");
    row("whole number", 1, 3, number, "35");
    // Dates are written year-month-day without zero padding, which the test parses back with
    // "yyyy-M-d".
    row("date cell", 1, 4, date, "1970-5-3");
    // 13800000000 exceeds a 32-bit int and must come out in full digits.
    row("large number in full", 1, 14, number, "13800000000");
    row("number in a text column", 1, 12, number, "100080");
    row("two lines", 1, 19, text, "第一行\n第二行");
    // A text that looks like a date keeps Kind::Text.
    row("date text stays text", 3, 4, text, "2001-2-3");
    row("fraction", 3, 13, number, "0.1");
    row("date at month end", 3, 15, date, "2006-1-31");
  }
  // These rows hold for one fixture only.
  QTest::newRow("text key") << "persons-writeexcel.xls" << 3 << 0 << text << "103";
  QTest::newRow("blanks kept") << "persons-writeexcel.xls" << 2 << 3 << text << " 40 ";
  QTest::newRow("half") << "persons-writeexcel.xls" << 3 << 3 << number << "45.5";
  QTest::newRow("formula number") << "persons-libreoffice.xls" << 3 << 3 << number << "35";
  QTest::newRow("plain text") << "persons-libreoffice.xls" << 3 << 19 << text << "备注";
}

void WorkbookReaderTest::readsCellsByPositionAsText() {
  QFETCH(QString, fixture);
  QFETCH(int, row);
  QFETCH(int, column);
  QFETCH(int, kind);
  QFETCH(QString, text);
  const Sheet sheet = personSheet(fixture);
  // Both person fixtures hold a header and three rows over twenty columns.
  QCOMPARE(sheet.columnCount, 20);
  QCOMPARE(sheet.rows.size(), 4);
  // The row's index must equal its position, so these fixtures have no missing rows.
  QCOMPARE(sheet.rows.at(row).index, row);
  const SheetCell cell = sheet.rows.at(row).cell(column);
  QCOMPARE(cell.text, text);
  QCOMPARE(int(cell.kind), kind);
  // A Date cell also carries a QDate equal to its text parsed back.
  if (cell.kind == SheetCell::Kind::Date)
    QCOMPARE(cell.date, QDate::fromString(text, QStringLiteral("yyyy-M-d")));
}

// Workbooks written the way Excel and older tools lay out their records (make-record-fixtures).
void WorkbookReaderTest::readsRecordShapesOfOtherWriters_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  const int text = int(SheetCell::Kind::Text), number = int(SheetCell::Kind::Number),
            date = int(SheetCell::Kind::Date);
  const QString shared = QStringLiteral("shared-formula-texts-records.xls");
  const QString longTexts = QStringLiteral("long-formula-texts-records.xls");
  const QString oldFormula = QStringLiteral("old-formula-id-records.xls");
  QTest::newRow("first of copied-down formulas") << shared << 1 << 1 << text << "赵一";
  QTest::newRow("copied-down formula") << shared << 2 << 1 << text << "钱二";
  QTest::newRow("first of the second block") << shared << 4 << 1 << text << "李四";
  QTest::newRow("array formula") << shared << 1 << 5 << text << "第一机床厂";
  QTest::newRow("data table") << shared << 2 << 8 << text << "企业改制";
  QTest::newRow("16-bit text over two records")
      << longTexts << 1 << 19 << text << QString(5000, u'长');
  QTest::newRow("8-bit text over two records")
      << longTexts << 2 << 19 << text << QString(9000, u'a');
  // 4110 wide characters followed by 100 narrow ones: the text switches encoding where it is
  // continued.
  QTest::newRow("continued in 8 bits")
      << longTexts << 3 << 19 << text << QString(QString(4110, u'长') + QString(100, u'a'));
  QTest::newRow("number, format cut short")
      << "format-cut-short-records.xls" << 1 << 3 << number << "35";
  // With the format cut short, a date cell falls back to Number and shows its raw serial, unlike
  // the intact cell in the next row.
  QTest::newRow("date number, format cut short")
      << "format-cut-short-records.xls" << 2 << 4 << number << "27546";
  QTest::newRow("date, format intact")
      << "format-cut-short-records.xls" << 1 << 4 << date << "1970-5-3";
  QTest::newRow("empty label") << "empty-labels-records.xls" << 1 << 2 << text << "";
  QTest::newRow("label") << "empty-labels-records.xls" << 1 << 1 << text << "张三";
  QTest::newRow("old formula id, number") << oldFormula << 1 << 0 << number << "1001";
  QTest::newRow("old formula id, text") << oldFormula << 1 << 1 << text << "郑七";
  QTest::newRow("old formula id, date") << oldFormula << 1 << 4 << date << "1970-5-3";
}

void WorkbookReaderTest::readsRecordShapesOfOtherWriters() {
  QFETCH(QString, fixture);
  QFETCH(int, row);
  QFETCH(int, column);
  QFETCH(int, kind);
  QFETCH(QString, text);
  // Held in an optional so a read error becomes QFAIL with its message instead of an uncaught
  // exception.
  std::optional<Sheet> sheet;
  try {
    sheet = personSheet(fixture);
  } catch (const WorkbookError& error) {
    QFAIL(error.what());
  }
  QCOMPARE(sheet->columnCount, 20);
  QCOMPARE(sheet->rows.at(row).index, row);
  const SheetCell cell = sheet->rows.at(row).cell(column);
  QCOMPARE(int(cell.kind), kind);
  QCOMPARE(cell.text, text);
}

void WorkbookReaderTest::emptyCellsHaveNoValue_data() {
  QTest::addColumn<QString>("fixture");
  QTest::newRow("writeexcel") << "persons-writeexcel.xls";
  QTest::newRow("libreoffice") << "persons-libreoffice.xls";
}

void WorkbookReaderTest::emptyCellsHaveNoValue() {
  QFETCH(QString, fixture);
  // Row 2 is the one whose name is 张三 in both fixtures.
  const SheetRow row = personSheet(fixture).rows.at(2);
  QCOMPARE(row.cell(1).text, QStringLiteral("张三"));
  // Column 25 is past the sheet's twenty columns, so cell() must give an empty cell for columns
  // beyond the row as well.
  for (int column : {2, 4, 5, 7, 15, 17, 19, 25}) {
    QVERIFY2(row.cell(column).isEmpty(), qPrintable(QString::number(column)));
    QVERIFY(row.cell(column).text.isEmpty());
  }
}

// A zero-length string stored in a cell must come back as Kind::Text with empty text, unlike the
// empty cells checked above.
void WorkbookReaderTest::zeroLengthTextsAreTexts() {
  const Sheet sheet = personSheet(QStringLiteral("empty-strings-writeexcel.xls"));
  QCOMPARE(sheet.rows.size(), 3);
  const SheetCell cell = sheet.rows.at(1).cell(4);
  QCOMPARE(cell.kind, SheetCell::Kind::Text);
  QCOMPARE(cell.text, QString());
  QCOMPARE(sheet.rows.at(2).cell(1).text, QStringLiteral("王五"));
}

void WorkbookReaderTest::readsLargeSharedStringTables() {
  const Sheet sheet = personSheet(QStringLiteral("many-writeexcel.xls"));
  // A header and 300 data rows.
  QCOMPARE(sheet.rows.size(), 301);
  for (int i = 1; i <= 300; ++i) {
    const SheetRow& row = sheet.rows.at(i);
    QCOMPARE(row.cell(0).text, QString::number(1000 + i));
    // Names grow by i % 40 copies of 长, for example "姓名41" plus one 长 for i = 41, so the shared
    // string table holds texts of many lengths.
    QCOMPARE(row.cell(1).text, QStringLiteral("姓名%1").arg(i) + QString(i % 40, u'长'));
    QCOMPARE(row.cell(17).text, QStringLiteral("ID%1").arg(1000 + i));
  }
}

void WorkbookReaderTest::refusesWhatIsNotAWorkbook_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("reason");
  const int notWorkbook = int(WorkbookError::Reason::NotAWorkbook),
            damaged = int(WorkbookError::Reason::Damaged);
  QTest::newRow("empty") << QByteArray() << notWorkbook;
  QTest::newRow("text") << QByteArray("编号,人员姓名\n1,张三\n") << notWorkbook;
  // Only the first 512 bytes of the file.
  QTest::newRow("header only") << Fixtures::bytes("persons-writeexcel.xls").left(512) << damaged;
  QTest::newRow("cut in half") << Fixtures::bytes("many-writeexcel.xls").left(50000) << damaged;
  // chopped drops the last 1024 bytes.
  QTest::newRow("libreoffice cut")
      << Fixtures::bytes("persons-libreoffice.xls").chopped(1024) << damaged;
  // Excel 2.x-4.0 and unknown versions; Excel 5.0/95 texts in a code page unknown here.
  const int oldFormat = int(WorkbookError::Reason::OldFormat);
  // Fourteen bytes on their own, not inside a compound file.
  QByteArray excel3("\x09\x02\x06\x00\x00\x00\x10\x00\x00\x00\x0a\x00\x00\x00", 14);
  QTest::newRow("Excel 3.0 worksheet") << excel3 << oldFormat;
  QByteArray version4 = Fixtures::bytes("biff5-cp1252.xls");
  // Rewrites this six-byte pattern in the fixture so the file declares the version its row name
  // gives.
  version4.replace(QByteArray("\x09\x08\x08\x00\x00\x05", 6),
                   QByteArray("\x09\x08\x08\x00\x00\x04", 6));
  QTest::newRow("BOF of version 4 in a compound file") << version4 << oldFormat;
  QByteArray utf16 = Fixtures::bytes("biff5-cp1252.xls");
  // Rewrites the fixture's code page record to declare the code page named in the row, which the
  // reader must refuse as UnknownCodePage.
  utf16.replace(QByteArray("\x42\x00\x02\x00\xe4\x04", 6),
                QByteArray("\x42\x00\x02\x00\xb0\x04", 6));
  QTest::newRow("Excel 95 with code page 1200")
      << utf16 << int(WorkbookError::Reason::UnknownCodePage);
  // Files that end with their workbook stream, one byte short of it.
  QTest::newRow("unpadded sector cut")
      << Fixtures::bytes("unpadded-sector.xls").chopped(1) << damaged;
  QTest::newRow("unpadded mini sector cut")
      << Fixtures::bytes("unpadded-mini-sector.xls").chopped(1) << damaged;
}

void WorkbookReaderTest::refusesWhatIsNotAWorkbook() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, reason);
  try {
    const BiffWorkbook workbook = WorkbookReader::read(bytes);
    // Every sheet is read as well, since some damage shows only when a sheet is read; reaching
    // QFAIL means nothing threw.
    for (int i = 0; i < workbook.sheetNames().size(); ++i) workbook.readSheet(i);
    QFAIL("read without complaint");
  } catch (const WorkbookError& error) {
    QCOMPARE(int(error.reason()), reason);
  }
}

void WorkbookReaderTest::readsExcel95Workbooks_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QStringList>("sheets");
  QTest::addColumn<QString>("name");  // the second person's
  QTest::addColumn<QString>("birth");
  QTest::newRow("code page 936") << "biff5-cp936.xls"
                                 << QStringList{QStringLiteral("说明"), QStringLiteral("T_PERSON")}
                                 << QStringLiteral("张三") << QStringLiteral("1966-5-3");
  // This fixture counts dates from 1904, and the birth date must still come out as 1950-7-14.
  QTest::newRow("code page 1252, 1904 dates")
      << "biff5-cp1252.xls" << QStringList{QStringLiteral("Übersicht"), QStringLiteral("T_PERSON")}
      << QStringLiteral("Müller") << QStringLiteral("1950-7-14");
}

void WorkbookReaderTest::readsExcel95Workbooks() {
  QFETCH(QString, fixture);
  QFETCH(QStringList, sheets);
  QFETCH(QString, name);
  QFETCH(QString, birth);
  const BiffWorkbook workbook = WorkbookReader::read(Fixtures::bytes(fixture));
  QCOMPARE(workbook.sheetNames(), sheets);
  const Sheet sheet = personSheet(fixture);
  QCOMPARE(sheet.columnCount, 20);
  QCOMPARE(sheet.rows.at(1).cell(1).text, name);
  QCOMPARE(sheet.rows.at(1).cell(4).kind, SheetCell::Kind::Date);
  QCOMPARE(sheet.rows.at(1).cell(4).text, birth);
}

// iconv's own conversion of bytes as one whole text, the end of the text told; nothing when it
// holds a byte the code page lacks.
std::optional<QString> atOnce(const QByteArray& name, const QByteArray& bytes) {
  // Converting to UTF-16LE lets iconv write straight into the QString's storage.
  const iconv_t converter = iconv_open("UTF-16LE", name.constData());
  if (converter == iconv_t(-1)) return std::nullopt;
  // Each input byte gives at most four bytes of output here; two QChars per byte plus two more
  // leaves room for what the final flush emits.
  QString text(bytes.size() * 2 + 2, Qt::Uninitialized);
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = size_t(bytes.size());
  char* out = reinterpret_cast<char*>(text.data());
  // iconv counts bytes, so the QChar count is doubled.
  size_t outLeft = size_t(text.size()) * 2;
  // The second call, with no input, flushes the converter's state and emits any letter held back
  // waiting for a combining mark; an invalid or incomplete byte sequence makes either call return
  // -1 and the result empty.
  const bool whole = iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1) &&
                     iconv(converter, nullptr, nullptr, &out, &outLeft) != size_t(-1);
  iconv_close(converter);
  if (!whole) return std::nullopt;
  // The distance from the start to where iconv stopped writing, in QChars, is the decoded length.
  text.truncate(qsizetype(reinterpret_cast<QChar*>(out) - text.constData()));
  return text;
}

// Every code page the system's iconv offers for a Windows code page number decodes a text as
// iconv does converting it at once: the letter that Vietnamese and Hebrew converters hold back
// for a combining mark is not lost at the text's end.
void WorkbookReaderTest::codePagesDecodeAsIconvDoesAtOnce() {
  // For every byte from 0x80 to 0xFF the list gets the byte alone, after "A", before "A", and
  // followed by seven second bytes 0x40, 0x5D, 0x7A, 0x97, 0xB4, 0xD1 and 0xEE, covering
  // double-byte sequences.
  QList<QByteArray> texts{"T_PERSON", "A", "Nguyen", QByteArray("\0", 1)};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    texts << QByteArray(1, char(byte)) << "A" + QByteArray(1, char(byte))
          << QByteArray(1, char(byte)) + "A";
    for (int second = 0x40; second <= 0xFE; second += 0x1D)
      texts << QByteArray(1, char(byte)) + char(second);
  }
  QStringList offered;
  // Every 16-bit number is tried; one whose CodePage constructor throws WorkbookError is not
  // offered and is skipped.
  for (int number = 0; number <= 0xFFFF; ++number) {
    std::optional<CodePage> page;
    try {
      page.emplace(quint16(number));
    } catch (const WorkbookError&) {
      continue;
    }
    offered << QString::number(number);
    const QByteArray name = CodePage::iconvName(quint16(number));
    for (const QByteArray& text : texts) {
      const std::optional<QString> expected = atOnce(name, text);
      // Texts iconv itself rejects for this page are left out, so only valid texts are compared.
      if (!expected) continue;
      // Starts at 0 so the check below proves decode set it to -1.
      qsizetype firstBad = 0;
      const QString decoded = page->decode(text.constData(), text.size(), &firstBad);
      QVERIFY2(decoded == *expected,
               qPrintable(QStringLiteral("code page %1, bytes %2: %3, not %4")
                              .arg(number)
                              .arg(QString::fromLatin1(text.toHex(' ')), decoded, *expected)));
      QCOMPARE(firstBad, -1);
    }
  }
  // The Windows, GB and Mac code pages workbooks name are among them.
  for (const char* number : {"874", "932", "936", "949", "950", "1250", "1251", "1252", "1255",
                             "1258", "10000", "10007", "10029", "10079", "54936"})
    QVERIFY2(offered.contains(QLatin1String(number)), number);
}

void WorkbookReaderTest::streamsTheSheetRowByRow_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("rows");  // as streamed
  QTest::addColumn<bool>("inOrder");
  QTest::newRow("in order") << Fixtures::bytes("many-writeexcel.xls") << 301 << true;
  QTest::newRow("libreoffice") << Fixtures::bytes("persons-libreoffice.xls") << 4 << true;
  // Both rewritten fixtures stream one row more than the whole sheet's 301.
  QTest::newRow("a row after later ones") << rowsOutOfOrder() << 302 << false;
  QTest::newRow("a row split") << rowSplit() << 302 << false;
}

void WorkbookReaderTest::streamsTheSheetRowByRow() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, rows);
  QFETCH(bool, inOrder);
  const BiffWorkbook workbook = WorkbookReader::read(bytes);
  const int index = workbook.findSheet(QStringLiteral("T_PERSON"));
  const Sheet whole = workbook.readSheet(index);
  QList<SheetRow> streamed;
  QList<int> declared;
  // The third callback receives the row count the sheet declares, and must be called exactly once.
  const SheetStreamEnd end = workbook.streamSheet(
      index, [&](SheetRow&& row) { streamed << std::move(row); },
      [&](int count) { declared << count; });
  QCOMPARE(streamed.size(), rows);
  QCOMPARE(end.inOrder, inOrder);
  QCOMPARE(end.columnCount, whole.columnCount);
  QCOMPARE(sameRows(streamed, whole.rows), inOrder);
  QCOMPARE(declared.size(), 1);
  // For example, a whole sheet of 301 rows must declare at least 300.
  QVERIFY(declared.first() >= whole.rows.size() - 1);
}

// Truncations and random damage of every fixture, plus the saved fuzzing corpus: the reader,
// whole or row by row, must refuse or read, never crash or hang (the sanitizer build finds what
// this misses).
void WorkbookReaderTest::survivesDamagedFiles() {
  // A fixed seed makes every run apply the same damage.
  QRandomGenerator random(20061208);
  const QDir fixtures(Fixtures::path(QString()));
  int cases = 0;
  for (const QString& name : fixtures.entryList(
           {QStringLiteral("*.xls"), QStringLiteral("*.xlsx"), QStringLiteral("*.csv")},
           QDir::Files)) {
    const QByteArray original = Fixtures::bytes(name);
    // About 300 truncation points per file: a 60000-byte file is cut every 200 bytes, and a file
    // under 300 bytes at each length.
    const int step = std::max<qsizetype>(1, original.size() / 300);
    for (qsizetype length = 0; length < original.size(); length += step, ++cases) {
      readAnything(original.left(length));
      // A failed check inside readAnything only returns from it, so the test stops here.
      if (QTest::currentTestFailed()) return;
    }
    // Files over 50000 bytes get 20 rounds instead of 300, limiting the test's running time.
    const int rounds = original.size() > 50000 ? 20 : 300;
    for (int round = 0; round < rounds; ++round, ++cases) {
      QByteArray damaged = original;
      // Between one and eight bytes are overwritten each round, at random positions that may
      // repeat.
      const int changes = 1 + random.bounded(8);
      for (int i = 0; i < changes; ++i)
        damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
      readAnything(damaged);
      if (QTest::currentTestFailed()) return;
    }
  }
  const QDir corpus(Fixtures::path(QStringLiteral("fuzz-corpus")));
  for (const QString& name : corpus.entryList(QDir::Files)) {
    QFile file(corpus.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    readAnything(file.readAll());
    if (QTest::currentTestFailed()) return;
    ++cases;
  }
  // Fails if the fixtures and corpus directories yield too few cases, for example when they are
  // not found.
  QVERIFY(cases > 1000);
}

// Provides main without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(WorkbookReaderTest)
#include "tst_workbook_reader.moc"

// What any XML writer may put in a worksheet reads as its texts; what is not well-formed XML, or
// declares entities, refuses the sheet as damaged.
void WorkbookReaderTest::readsSheetXmlAsXmlIsWritten_data() {
  QTest::addColumn<QByteArray>("rows");    // the content of sheetData
  QTest::addColumn<QStringList>("cells");  // of the first row; none when damaged
  // An empty list marks a row the reader must refuse as damaged.
  const QStringList damaged;
  // Column C comes after A with no B cell, so the expected list has an empty text in between, and
  // the x prefix must not stop the names from being matched.
  QTest::newRow("prefixed names")
      << QByteArray(
             "<x:row xmlns:x=\"urn:s\" r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is>"
             "<x:t>甲</x:t></x:is></x:c><x:c r=\"C1\"><x:v>7</x:v></x:c></x:row>")
      << QStringList{"甲", "", "7"};
  QTest::newRow("prefix not declared")
      << QByteArray("<row><x:c t=\"inlineStr\"><x:is><x:t>丁</x:t></x:is></x:c></row>")
      << QStringList{"丁"};
  // The reference in r="B&#49;" resolves to B1, putting the cell in column 1 behind an empty
  // column 0.
  QTest::newRow("character references")
      << QByteArray(
             "<row><c r=\"B&#49;\" t=\"inlineStr\"><is><t>a&amp;b&lt;&#x4E59;&quot;</t>"
             "</is></c></row>")
      << QStringList{"", "a&b<乙\""};
  QTest::newRow("character data section")
      << QByteArray("<row><c t=\"str\"><f>A2</f><v><![CDATA[x<y]]></v></c></row>")
      << QStringList{"x<y"};
  // The runs are joined, xml:space keeps the leading blank, and the phonetic reading in rPh is
  // left out.
  QTest::newRow("rich text and its reading")
      << QByteArray(
             "<row><c t=\"inlineStr\"><is><r><t>张</t></r><r><rPr/><t xml:space=\"preserve\">"
             " 三</t></r><rPh><t>zhang</t></rPh></is></c></row>")
      << QStringList{"张 三"};
  // The comment's "</row>" must not end the row.
  QTest::newRow("comments and processing instructions")
      << QByteArray("<row><!-- </row> --><?x y?><c t=\"inlineStr\"><is><t>丙</t></is></c></row>")
      << QStringList{"丙"};
  QTest::newRow("entity declared")
      << QByteArray("<row><c t=\"inlineStr\"><is><t>&a;</t></is></c></row>") << damaged;
  QTest::newRow("entity not declared")
      << QByteArray("<row><c t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>") << damaged;
  QTest::newRow("tags crossed") << QByteArray("<row><c><v>1</row></v></c>") << damaged;
  QTest::newRow("ends inside a row") << QByteArray("<row><c><v>1</v></c>") << damaged;
  QTest::newRow("bytes that are not UTF-8")
      << QByteArray("<row><c t=\"inlineStr\"><is><t>\xff\xfe</t></is></c></row>") << damaged;
}

void WorkbookReaderTest::readsSheetXmlAsXmlIsWritten() {
  QFETCH(QByteArray, rows);
  QFETCH(QStringList, cells);
  QByteArray sheet = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
  // The rows column holds only sheetData's content, so the DOCTYPE declaring an entity is
  // prepended here for that one row.
  if (QByteArray(QTest::currentDataTag()) == "entity declared")
    sheet.prepend("<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaa\">]>");
  // Removes "</sheetData></worksheet>", twelve characters each, so the document ends inside the
  // unclosed row.
  if (QByteArray(QTest::currentDataTag()) == "ends inside a row") sheet.chop(24);
  QList<SheetRow> read;
  try {
    const XlsxWorkbook workbook(workbookWithSheet(sheet));
    workbook.streamSheet(0, [&](SheetRow&& row) { read << std::move(row); });
  } catch (const WorkbookError& error) {
    // A refusal of a row that expects cells fails with the error's message; every refusal must
    // carry the Damaged reason.
    QVERIFY2(cells.isEmpty(), error.what());
    QCOMPARE(error.reason(), WorkbookError::Reason::Damaged);
    return;
  }
  QVERIFY2(!cells.isEmpty(), "read as a sheet");
  QVERIFY(!read.isEmpty());
  QStringList texts;
  // Only the first streamed row is compared.
  for (const SheetCell& cell : read.first().cells) texts << cell.text;
  QCOMPARE(texts, cells);
}
