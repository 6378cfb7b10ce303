/*
 * Qt Test cases for importing persons from .xls, .xlsx and .csv files into t_person. They drive
 * PersonImporter through importFile (a path), importWorkbook (bytes and a name) and importRows
 * (parsed SheetRows), and ImportCheck for a report that writes nothing. Each test opens a
 * TestDatabase, feeds it a committed fixture or bytes built here (personsCsv, Fixtures::withCells,
 * HostileXlsx), then reads the table back through the helpers in the anonymous namespace. A row
 * refused partway comes back as ImportResult::refusal, with the rows before it kept; a
 * whole-workbook refusal is thrown as ImportError, and each test of one checks that t_person
 * stayed empty. Sheet rows count from 1, with the header as row 1, and a refusal's position is the
 * zero-based column, from 0 = A (编号) to 19 = T (备注), or -1 when no column is named.
 */
#include <sys/stat.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <bit>
#include <limits>

#include "data/Database.h"
#include "data/DateText.h"
#include "data/SqlQuery.h"
#include "import/Fixtures.h"
#include "import/HostileXlsx.h"
#include "import/ImportCheck.h"
#include "import/ImportError.h"
#include "import/PersonImporter.h"
#include "import/PersonSheet.h"
#include "import/WorkbookFile.h"
#include "persons/PersonStore.h"
#include "support/TestDatabase.h"

// Registers SheetCell with Qt's meta-type system, which QTest::addColumn<SheetCell> and QFETCH in
// keyCellsTakeSixtyFourBitWholeNumbers need in order to carry it as test data.
Q_DECLARE_METATYPE(SheetCell)

namespace {

// The column name is pasted into the SQL text, so it must be a real column of t_person; only the
// key is bound as a parameter.
QVariant stored(const QString& name, qint64 key) {
  return Sql::scalar(MainDatabase(),
                     QStringLiteral("SELECT %1 FROM t_person WHERE 编号 = ?").arg(name), {key});
}

// Returns every stored 编号 in ascending order as 64-bit values, so tests can compare the exact set
// of persons kept, including keys past 32 bits.
QList<qint64> keys() {
  QSqlQuery query =
      Sql::exec(MainDatabase(), QStringLiteral("SELECT 编号 FROM t_person ORDER BY 编号"));
  QList<qint64> list;
  while (query.next()) list << query.value(0).toLongLong();
  return list;
}

// The whole table, every column, in key order.
QList<QVariantList> table() {
  QSqlQuery query =
      Sql::exec(MainDatabase(), QStringLiteral("SELECT * FROM t_person ORDER BY 编号"));
  QList<QVariantList> rows;
  while (query.next()) {
    QVariantList row;
    // Each column of the row goes in by index, so two snapshots compare equal only when every
    // value of every person matches. Tests use this to prove that a second import or a check
    // changed nothing.
    for (int i = 0; i < query.record().count(); ++i) row << query.value(i);
    rows << row;
  }
  return rows;
}

// The register's row count as the grids know it, without counting the register.
int keptCount() {
  // Adds up 行数 over t_person_block. After the same sheet is imported twice, this sum must still
  // equal the sheet's row count.
  return Sql::scalar(MainDatabase(), QStringLiteral("SELECT sum(行数) FROM t_person_block"))
      .toInt();
}

// many-writeexcel.xls (300 persons, more than the import hands on at once) with its cells
// changed in place.
// A .csv of persons 1..count (编号 and 人员姓名, the other cells empty); `change` alters the
// cells of one person's row, by 编号.
QByteArray personsCsv(int count, const std::function<void(int key, QStringList& cells)>& change) {
  // The header holds the twenty column names in sheet order, so cells[i] below is column i (0 = A
  // … 19 = T) and fixes the positions the expected refusals name.
  QByteArray csv =
      "编号,人员姓名,人员性别,人员年龄,出生年月,前工作单位,人员职称,下岗时间,下岗原因,所在城市,"
      "所在区,详细地址,邮政编码,家庭电话,手机,登记时间,证件类型,证件号码,是否办理,备注\n";
  for (int key = 1; key <= count; ++key) {
    // Twenty empty strings, so a line has 19 commas unless `change` writes a separator into a
    // cell. Nothing is quoted here, so a callback that wants quoting must add the quotes itself.
    QStringList cells(20);
    cells[0] = QString::number(key);
    cells[1] = QStringLiteral("张%1").arg(key);
    if (change) change(key, cells);
    csv += cells.join(u',').toUtf8() + '\n';
  }
  return csv;
}

// The 300-person workbook is re-encoded with `change` applied to its cell records, so a test can
// damage or move single cells while the rest stays as the fixture wrote it.
QByteArray many(const std::function<void(Fixtures::CellRecord&)>& change) {
  return Fixtures::withCells(QStringLiteral("many-writeexcel.xls"), change);
}

// Column T moved into column S, which is not imported: nineteen columns.
void narrowed(Fixtures::CellRecord& cell) {
  // Cell records count columns from zero, so 19 is T (备注) and 18 is S; after the move the sheet's
  // last column is S.
  if (cell.column == 19) cell.column = 18;
}

// 出生年月 of the second person shows the text “编号” (the first shared text).
void secondBirthNoDate(Fixtures::CellRecord& cell) {
  // Record rows count from zero with the header at 0, so row 2 is the second person, and column 4
  // is E (出生年月). Index 0 points the cell at the workbook's first shared text.
  if (cell.type == Fixtures::CellRecord::SharedText && cell.row == 2 && cell.column == 4)
    qToLittleEndian<quint32>(0, cell.value);
}

// Imports a committed fixture by path into MainDatabase().
ImportResult importFixture(const QString& name) {
  return PersonImporter::importFile(MainDatabase(), Fixtures::path(name));
}

// A stored value against what the sheet shows: an invalid `expected` means Null, a QDate a
// date column, a bool the flag, anything else the text.
void compareStored(const QVariant& value, const QVariant& expected) {
  // The type of `expected` picks the comparison. A date column is turned back into a QDate through
  // DateText::fromColumn before comparing, so the stored form of the date does not enter the test.
  if (!expected.isValid()) {
    QVERIFY(value.isNull());
  } else if (expected.metaType().id() == QMetaType::QDate) {
    QCOMPARE(DateText::fromColumn(value), expected.toDate());
  } else if (expected.metaType().id() == QMetaType::Bool) {
    QCOMPARE(value.toBool(), expected.toBool());
  } else {
    // A text must be non-Null as well as equal. This separates an empty text cell stored as ''
    // from a Null, which toString() would also give as an empty string.
    QVERIFY(!value.isNull());
    QCOMPARE(value.toString(), expected.toString());
  }
}

}  // namespace

// Each slot named X_data fills the rows for slot X, and QtTest runs X once per row. Most runs open
// their own TestDatabase, so no row sees another row's persons.
class PersonImportTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void storesEveryRowOfRealWorkbooks_data();
  void storesEveryRowOfRealWorkbooks();
  void storesEveryRowOfXlsxWorkbooks_data();
  void storesEveryRowOfXlsxWorkbooks();
  void storesEveryRowOfCsvFiles_data();
  void storesEveryRowOfCsvFiles();
  void unreadableCsvFilesAreRefusedWithTheirLine_data();
  void unreadableCsvFilesAreRefusedWithTheirLine();
  void csvFieldsUpToAFullCellAreRead();
  void nonRegularFilesAreRefusedAtOnce_data();
  void nonRegularFilesAreRefusedAtOnce();
  void checkWarnsOfBytesTheCodePageLacks();
  void storesEveryRowOfOtherWritersLayouts_data();
  void storesEveryRowOfOtherWritersLayouts();
  void storesRecordShapesOfOtherWriters_data();
  void storesRecordShapesOfOtherWriters();
  void headerOnlyImportsNothingAndSucceeds();
  void theSameWorkbookTwiceSkipsItsRows_data();
  void theSameWorkbookTwiceSkipsItsRows();
  void reimportAfterAFixSkipsTheStoredRows_data();
  void reimportAfterAFixSkipsTheStoredRows();
  void checkListsEveryProblemAndWritesNothing();
  void checkWarnsOfIdentityNumbers();
  void refusedRowKeepsTheRowsBefore_data();
  void refusedRowKeepsTheRowsBefore();
  void rowTheDatabaseRefusesKeepsTheRowsBefore();
  void refusedRowAmongManyKeepsTheRowsBefore_data();
  void refusedRowAmongManyKeepsTheRowsBefore();
  void valuesThatWouldBeStoredAlteredAreRefused_data();
  void valuesThatWouldBeStoredAlteredAreRefused();
  void fifteenDigitNumbersAreStoredAsTyped();
  void zeroLengthTextsAreEmptyValues();
  void preChecksWriteNothing_data();
  void preChecksWriteNothing();
  void problemsFoundLateInTheSheetWriteNothing_data();
  void problemsFoundLateInTheSheetWriteNothing();
  void readWhileStoringGivesTheWholeSheetsResult_data();
  void readWhileStoringGivesTheWholeSheetsResult();
  void personsAddedLaterGetFreshNumbers();
  void refusalNamesRowColumnReasonAndCount();
  void keysPastThirtyTwoBitsComeBackExact_data();
  void keysPastThirtyTwoBitsComeBackExact();
  void keyCellsTakeSixtyFourBitWholeNumbers_data();
  void keyCellsTakeSixtyFourBitWholeNumbers();
  void earlierThirtyTwoBitKeysKeepWorking();
  void storesWhatEachWriterMeant_data();
  void storesWhatEachWriterMeant();
  void refusesCellsNoColumnCanHold_data();
  void refusesCellsNoColumnCanHold();
  void refusesWhatAWorkbookCannotMakeTheRegisterHold_data();
  void refusesWhatAWorkbookCannotMakeTheRegisterHold();
  void refusesWorkbooksPastTheBounds_data();
  void refusesWorkbooksPastTheBounds();
  void rowsOutOfOrderWithFarColumnsAreStored();
};

void PersonImportTest::storesEveryRowOfRealWorkbooks_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("column");
  QTest::addColumn<QVariant>("expected");  // a QDate for date columns; invalid for Null
  const QVariant none;
  // Both fixtures hold the same three persons under different key bases, 101–103 and 501–503, so
  // each shared row is added once per fixture with base + key. The rows after the loop cover what
  // only one of the two writers produces.
  for (const auto& [fixture, base] :
       {std::pair{"persons-writeexcel.xls", 100}, std::pair{"persons-libreoffice.xls", 500}}) {
    // Row names get the fixture's name as a prefix, so a failure shows which workbook it came
    // from.
    auto row = [&](const char* name, int key, const char* column, const QVariant& expected) {
      QTest::addRow("%s %s", fixture, name)
          << fixture << base + key << QString::fromUtf8(column) << expected;
    };
    row("O'Brien as written", 1, "人员姓名", QStringLiteral("O'Brien"));
    row("age from a number cell", 1, "人员年龄", QStringLiteral("35"));
    row("date cell", 1, "出生年月", QDate(1970, 5, 3));
    row("second date cell", 1, "下岗时间", QDate(2005, 12, 8));
    row("registration date", 1, "登记时间", QDate(2006, 12, 8));
    row("postcode number", 1, "邮政编码", QStringLiteral("100080"));
    row("mobile number in full", 1, "手机", QStringLiteral("13800000000"));
    row("remark on two lines", 1, "备注", QStringLiteral("第一行\n第二行"));
    // 是否办理 is column S, which the import does not take: it is stored false even for person 2,
    // whose cell is true.
    row("column S ignored", 1, "是否办理", false);
    row("column S true ignored", 2, "是否办理", false);
    row("empty text cell", 2, "人员性别", QString(QLatin1String("")));
    row("empty remark", 2, "备注", QString(QLatin1String("")));
    // `none` is an invalid QVariant, which compareStored reads as a stored Null. An empty date
    // cell must become Null, while the empty text cells above stay ''.
    row("empty date cell", 2, "出生年月", none);
    row("date text short form", 3, "出生年月", QDate(2001, 2, 3));
    row("date in month-end", 3, "登记时间", QDate(2006, 1, 31));
    row("fraction", 3, "家庭电话", QStringLiteral("0.1"));
    row("identity number", 3, "证件号码", QStringLiteral("A-0001"));
  }
  QTest::newRow("writeexcel blanks kept")
      << "persons-writeexcel.xls" << 102 << "人员年龄" << QVariant(QStringLiteral(" 40 "));
  QTest::newRow("writeexcel nothing trimmed")
      << "persons-writeexcel.xls" << 103 << "备注" << QVariant(QStringLiteral("  前后有空格  "));
  QTest::newRow("writeexcel ISO date text")
      << "persons-writeexcel.xls" << 103 << "下岗时间" << QVariant(QDate(2004, 3, 5));
  QTest::newRow("libreoffice formula result")
      << "persons-libreoffice.xls" << 503 << "人员年龄" << QVariant(QStringLiteral("35"));
}

void PersonImportTest::storesEveryRowOfRealWorkbooks() {
  QFETCH(QString, fixture);
  QFETCH(int, key);
  QFETCH(QString, column);
  QFETCH(QVariant, expected);
  TestDatabase database;
  const ImportResult result = importFixture(fixture);
  QVERIFY(!result.refusal);
  // Every fixture used here holds exactly three persons, so a refusal, a short count or an extra
  // row fails before the single cell is compared.
  QCOMPARE(result.imported, 3);
  QCOMPARE(database.count(QStringLiteral("t_person")), 3);
  compareStored(stored(column, key), expected);
}

// .xlsx workbooks of Excel::Writer::XLSX (shared and inline texts, the 1900 and 1904 date
// systems) and openpyxl (tests/fixtures/make-xlsx-fixtures), holding the persons of
// persons-writeexcel.xls with what only .xlsx has: rich text, formulas' cached values, booleans
// and dates in custom (Chinese) formats.
void PersonImportTest::storesEveryRowOfXlsxWorkbooks_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("column");
  QTest::addColumn<QVariant>("expected");  // a QDate for date columns; invalid for Null
  const QVariant none;
  // Four writers with key bases 100, 200, 300 and 400, so each workbook's persons are 101–103,
  // 201–203 and so on. The two 1904 workbooks must give the same calendar dates as the 1900 ones.
  for (const auto& [fixture, base] : {std::pair{"persons-shared-xlsxwriter.xlsx", 100},
                                      std::pair{"persons-inline-xlsxwriter.xlsx", 200},
                                      std::pair{"persons-1904-xlsxwriter.xlsx", 300},
                                      std::pair{"persons-1904-openpyxl.xlsx", 400}}) {
    auto row = [&](const char* name, int key, const char* column, const QVariant& expected) {
      QTest::addRow("%s %s", fixture, name)
          << fixture << base + key << QString::fromUtf8(column) << expected;
    };
    row("text", 1, "人员姓名", QStringLiteral("O'Brien"));
    row("number or formula result", 1, "人员年龄", QStringLiteral("35"));
    row("built-in date format", 1, "出生年月", QDate(1970, 5, 3));
    row("Chinese date format", 1, "下岗时间", QDate(2005, 12, 8));
    row("custom date format", 1, "登记时间", QDate(2006, 12, 8));
    row("postcode number", 1, "邮政编码", QStringLiteral("100080"));
    row("mobile number in full", 1, "手机", QStringLiteral("13800000000"));
    row("remark on two lines", 1, "备注", QStringLiteral("第一行\n第二行"));
    row("boolean column S ignored", 1, "是否办理", false);
    row("rich text", 2, "人员姓名", QStringLiteral("Zhang San Feng"));
    row("text formula result", 2, "人员性别", QStringLiteral("女"));
    row("blanks kept", 2, "人员年龄", QStringLiteral(" 40 "));
    // A cell that does not exist in the sheet data stores Null in a date column, just as an empty
    // cell does.
    row("no cell", 2, "出生年月", none);
    row("no text cell", 2, "备注", QString(QLatin1String("")));
    row("key as text", 3, "人员姓名", QStringLiteral("李四"));
    row("date text", 3, "出生年月", QDate(2001, 2, 3));
    row("fraction", 3, "人员年龄", QStringLiteral("45.5"));
    row("month end in Chinese format", 3, "登记时间", QDate(2006, 1, 31));
    row("small fraction", 3, "家庭电话", QStringLiteral("0.1"));
    row("nothing trimmed", 3, "备注", QStringLiteral("  前后有空格  "));
  }
}

void PersonImportTest::storesEveryRowOfXlsxWorkbooks() {
  // The .xlsx rows have the same four columns as the .xls rows and also hold three persons each,
  // so the .xls test body is reused unchanged.
  storesEveryRowOfRealWorkbooks();
}

// .csv files of Python's csv module: UTF-8 with and without a byte order mark, GB18030, tabs
// instead of commas, quoted fields holding separators, quotes and line breaks.
void PersonImportTest::storesEveryRowOfCsvFiles_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("column");
  QTest::addColumn<QVariant>("expected");
  const QVariant none;
  // The four files hold the same two persons, 601 and 602, so every row is repeated once per
  // encoding or separator. The key must read as 601 even right after a byte order mark.
  for (const char* fixture :
       {"persons-utf8-bom.csv", "persons-utf8.csv", "persons-gb18030.csv", "persons-tab.csv"}) {
    auto row = [&](const char* name, int key, const char* column, const QVariant& expected) {
      QTest::addRow("%s %s", fixture, name)
          << fixture << key << QString::fromUtf8(column) << expected;
    };
    row("key after the byte order mark", 601, "编号", QStringLiteral("601"));
    row("Chinese text", 601, "人员姓名", QStringLiteral("王五"));
    row("quoted comma", 601, "前工作单位", QStringLiteral("第一机床厂, 二车间"));
    row("quoted quotes", 601, "详细地址", QStringLiteral("中关村大街\"1号\""));
    row("quoted line break", 601, "备注", QStringLiteral("第一行\n第二行"));
    row("date text", 601, "出生年月", QDate(1970, 5, 3));
    row("long number kept", 601, "证件号码", QStringLiteral("110101197005030011"));
    row("empty field", 602, "人员性别", QString(QLatin1String("")));
    row("empty date", 602, "出生年月", none);
  }
  // Excel's "Unicode 文本" and its big-endian twin (tests/fixtures/make-csv-fixtures).
  for (const char* fixture : {"persons-utf16le.csv", "persons-utf16be.csv"}) {
    // The UTF-16 files use keys 611 and 612. 612's name starts with a character outside the basic
    // plane, which UTF-16 writes as a surrogate pair and which must come through as one character.
    auto row = [&](const char* name, int key, const char* column, const QVariant& expected) {
      QTest::addRow("%s %s", fixture, name)
          << fixture << key << QString::fromUtf8(column) << expected;
    };
    row("key after the byte order mark", 611, "编号", QStringLiteral("611"));
    row("Chinese text", 611, "人员姓名", QStringLiteral("王五"));
    row("quoted comma", 611, "前工作单位", QStringLiteral("第一机床厂, 二车间"));
    row("quoted quotes", 611, "详细地址", QStringLiteral("中关村大街\"1号\""));
    row("quoted line break", 611, "备注", QStringLiteral("第一行\n第二行"));
    row("date text", 611, "出生年月", QDate(1970, 5, 3));
    row("long number kept", 611, "证件号码", QStringLiteral("110101197005030011"));
    row("beyond the basic plane", 612, "人员姓名", QStringLiteral("𠮷田"));
    row("empty field", 612, "人员性别", QString(QLatin1String("")));
    row("empty date", 612, "出生年月", none);
  }
}

// A .csv that cannot be read exactly is refused whole, by the import and by the check alike,
// naming the line (or, for what a sheet cannot hold, the row) where the reading stopped.
void PersonImportTest::unreadableCsvFilesAreRefusedWithTheirLine_data() {
  QTest::addColumn<QString>("fixture");     // a committed file
  QTest::addColumn<QByteArray>("content");  // or a file made here, 人员.csv
  QTest::addColumn<QString>("message");
  // The message takes the line where reading stopped, and each row puts the file's bare name in
  // front of it.
  const QString encoding = QStringLiteral(
      "第%1行有无法识别的字节：文件不是完整的UTF-8、UTF-16，也不是GB18030编码，没有导入任何数据。"
      "请另存为UTF-8编码后再导入。");
  // Committed files carry an empty `content`, and their messages start with the fixture's file
  // name.
  QTest::newRow("code page 1252") << "persons-cp1252.csv" << QByteArray()
                                  << "persons-cp1252.csv" + encoding.arg(2);
  QTest::newRow("UTF-8 but one appended row")
      << "mixed-utf8-cp1252.csv" << QByteArray() << "mixed-utf8-cp1252.csv" + encoding.arg(7);
  QByteArray bom = personsCsv(3, {});
  bom = "\xEF\xBB\xBF" + bom.replace("张3", "Caf\xE9");
  QTest::newRow("UTF-8 byte order mark, then a byte that is none")
      << QString() << bom << "人员.csv" + encoding.arg(4);
  QByteArray utf16 = "\xFF\xFE";
  const QString text = QString::fromUtf8(personsCsv(2, {})) + QChar(0xD800) + u"3,张3\n";
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  QTest::newRow("UTF-16 with a lone surrogate")
      << QString() << utf16 << "人员.csv" + encoding.arg(4);

  const QString quote = QStringLiteral(
      "人员.csv第%"
      "1行以引号开始的字段没有结束的引号，其后各行都会并入这一个字段，没有导入任何数据。");
  QTest::newRow("unclosed quote") << QString() << personsCsv(8, [](int key, QStringList& cells) {
    if (key == 3) cells[5] = QStringLiteral("\"第一机床厂, 二车间");
  }) << quote.arg(4);
  QTest::newRow("unclosed quote after a line break in quotes")
      << QString()
      << personsCsv(8,
                    [](int key, QStringList& cells) {
                      if (key == 1) cells[19] = QStringLiteral("\"第一行\r\n第二行\"");
                      if (key == 4) cells[19] = QStringLiteral("\"备注");
                    })
      << quote.arg(6);

  QTest::newRow("more columns than a sheet has")
      << QString()
      << personsCsv(3,
                    [](int key, QStringList& cells) {
                      if (key == 2) cells[19] = QString(20000, u',');
                    })
      << QStringLiteral("人员.csv第3行超过16384列（工作表最多16384列），没有导入任何数据。");
  const QString tooLong = QStringLiteral(
      "人员.csv第%1行有一个字段超过32767个字符（一个单元格最多32767个字符），没有导入任何数据。");
  QTest::newRow("field longer than a cell")
      << QString()
      << personsCsv(3,
                    [](int key, QStringList& cells) {
                      if (key == 3) cells[1] = QString(4 * 32767 + 1, u'a');
                    })
      << tooLong.arg(4);
  QTest::newRow("quoted field longer than a cell")
      << QString()
      << personsCsv(3,
                    [](int key, QStringList& cells) {
                      if (key == 1) cells[19] = u'"' + QString(4 * 32767 + 1, u'a') + u'"';
                    })
      << tooLong.arg(2);
}

// The same file must fail with the same words through the import and through ImportCheck on
// WorkbookFile::open. The import must have stored nothing before it throws.
void PersonImportTest::unreadableCsvFilesAreRefusedWithTheirLine() {
  QFETCH(QString, fixture);
  QFETCH(QByteArray, content);
  QFETCH(QString, message);
  TestDatabase database;
  QTemporaryDir dir;
  QString path = Fixtures::path(fixture);
  // Rows without a fixture write their bytes to 人员.csv in a temporary folder, the name the
  // expected messages begin with.
  if (fixture.isEmpty()) {
    path = dir.filePath(QStringLiteral("人员.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  try {
    PersonImporter::importFile(database.db(), path);
    QFAIL("imported without complaint");
  } catch (const ImportError& error) {
    QCOMPARE(error.message(), message);
  }
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
  try {
    ImportCheck(database.db()).run(WorkbookFile::open(path));
    QFAIL("checked without complaint");
  } catch (const ImportError& error) {
    QCOMPARE(error.message(), message);
  }
}

// What a cell holds, in any encoding, is read whole: the bound lies beyond it.
void PersonImportTest::csvFieldsUpToAFullCellAreRead() {
  TestDatabase database;
  // 32,767 is the most a cell holds. 长 takes three bytes in UTF-8 and two in GB18030, so the field
  // is 98,301 or 65,534 bytes and must still be read whole.
  const QString full(32767, u'长');
  const QByteArray csv = personsCsv(2, [&](int key, QStringList& cells) {
    if (key == 2) cells[19] = u'"' + full + u'"';
  });
  for (const char* encoding : {"UTF-8", "GB18030"}) {
    // The table is emptied before each encoding. Otherwise the second pass would find persons 1
    // and 2 already stored and would not count them as imported.
    Sql::exec(database.db(), QStringLiteral("DELETE FROM t_person"));
    QStringEncoder encoder(encoding);
    QVERIFY(encoder.isValid());
    const QByteArray bytes = encoder.encode(QString::fromUtf8(csv));
    const ImportResult result =
        PersonImporter::importWorkbook(database.db(), bytes, QStringLiteral("人员.csv"));
    QVERIFY2(!result.refusal, qPrintable(result.refusal ? result.refusal->text() : QString()));
    QCOMPARE(result.imported, 2);
    QCOMPARE(stored(QStringLiteral("备注"), 2).toString(), full);
  }
}

// A pipe, a folder or a device named like a workbook is no workbook: refused before anything
// waits on it or reads it without end.
void PersonImportTest::nonRegularFilesAreRefusedAtOnce_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("pipe") << "pipe";
  QTest::newRow("folder") << "folder";
  QTest::newRow("device") << "device";
}

void PersonImportTest::nonRegularFilesAreRefusedAtOnce() {
  QFETCH(QString, kind);
  TestDatabase database;
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("人员.csv"));
  // Each kind leaves something that is not a regular file at `path`: a FIFO made with mkfifo (the
  // reason <sys/stat.h> is included), a folder with the workbook's name, or the /dev/zero device.
  if (kind == QLatin1String("pipe"))
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  else if (kind == QLatin1String("folder"))
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("人员.csv")));
  else
    path = QStringLiteral("/dev/zero");
  // The message starts with the full path as given, not the bare file name.
  const QString message =
      path + QStringLiteral("不是普通文件（可能是管道、设备或文件夹），没有导入任何数据。");
  try {
    PersonImporter::importFile(database.db(), path);
    QFAIL("imported without complaint");
  } catch (const ImportError& error) {
    QCOMPARE(error.message(), message);
  }
  try {
    // WorkbookFile::open, which the check path uses, refuses with the same words.
    WorkbookFile::open(path);
    QFAIL("opened without complaint");
  } catch (const ImportError& error) {
    QCOMPARE(error.message(), message);
  }
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
}

// A byte an Excel 5.0/95 workbook's code page has no character for cannot be read back: the
// check names its cell, and the text keeps U+FFFD in its place.
void PersonImportTest::checkWarnsOfBytesTheCodePageLacks() {
  TestDatabase database;
  const QString name = QStringLiteral("biff5-stray-byte.xls");
  const ImportCheckReport report = ImportCheck(database.db()).run(Fixtures::bytes(name), name);
  QCOMPARE(report.rows, 2);
  QVERIFY(!report.stopsImport());
  QStringList texts;
  // Warnings about identity numbers are dropped, so only the code-page warning for sheet row 3,
  // column B is compared.
  for (const ImportProblem& problem : report.problems)
    if (!problem.reason.contains(QStringLiteral("证件号码"))) texts << problem.text();
  QCOMPARE(texts, QStringList{QStringLiteral(
                      "提醒：工作表第3行B列（人员姓名）：有无法按工作簿的文字编码识别的字符（显示为"
                      "“\uFFFD”），请核对原文")});
  // The warning stops nothing: both persons are stored, and 982 keeps U+FFFD where the byte stood.
  QCOMPARE(importFixture(name).imported, 2);
  QCOMPARE(stored(QStringLiteral("人员姓名"), 982).toString(), QStringLiteral("张三\uFFFD"));
  QCOMPARE(stored(QStringLiteral("人员姓名"), 981).toString(), QStringLiteral("王五"));
}

void PersonImportTest::storesEveryRowOfCsvFiles() {
  QFETCH(QString, fixture);
  QFETCH(int, key);
  QFETCH(QString, column);
  QFETCH(QVariant, expected);
  TestDatabase database;
  const ImportResult result = importFixture(fixture);
  QVERIFY(!result.refusal);
  // Each CSV fixture holds exactly two persons.
  QCOMPARE(result.imported, 2);
  QCOMPARE(database.count(QStringLiteral("t_person")), 2);
  compareStored(stored(column, key), expected);
}

// Workbooks laid out as report writers, export tools and Excel 5.0/95 write them (written by
// tests/fixtures/make-stream-fixtures): every person stored, each row as the sheet shows it.
void PersonImportTest::storesEveryRowOfOtherWritersLayouts_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QList<qint64>>("keys");
  QTest::addColumn<qint64>("key");
  QTest::addColumn<QString>("column");
  QTest::addColumn<QVariant>("expected");  // a QDate for date columns; invalid for Null
  // Each of these four fixtures holds two persons, `first` and `first + 1`. `keys` lists both, so
  // the test can check that no other row was stored.
  auto register2 = [](const char* fixture, qint64 first) {
    const QList<qint64> both{first, first + 1};
    auto row = [&](const char* name, qint64 key, const char* column, const QVariant& expected) {
      QTest::addRow("%s %s", fixture, name)
          << QString::fromLatin1(fixture) << both << key << QString::fromUtf8(column) << expected;
    };
    row("name", first, "人员姓名", QStringLiteral("张三"));
    row("birth date", first, "出生年月", QDate(1966, 5, 3));
    row("built-in date format", first, "下岗时间", QDate(2004, 1, 1));
    row("age", first, "人员年龄", QStringLiteral("40"));
    row("mobile", first, "手机", QStringLiteral("13900000000"));
    row("second name", first + 1, "人员姓名", QStringLiteral("李四"));
    row("second birth", first + 1, "出生年月", QDate(1970, 12, 8));
    row("second registration", first + 1, "登记时间", QDate(2006, 1, 31));
    row("second remark", first + 1, "备注", QStringLiteral("报表导出"));
  };
  register2("book-stream-biff8.xls", 601);
  register2("book-capitals-biff8.xls", 611);
  register2("dual-stream.xls", 621);
  register2("unpadded-mini-sector.xls", 801);
  // unpadded-sector.xls holds forty persons, 700 to 739. `forty` proves all of them were stored,
  // while only the last one is checked cell by cell.
  QList<qint64> forty;
  for (qint64 key = 700; key < 740; ++key) forty << key;
  auto last = [&](const char* name, const char* column, const QVariant& expected) {
    QTest::addRow("unpadded-sector.xls %s", name)
        << QStringLiteral("unpadded-sector.xls") << forty << qint64(739)
        << QString::fromUtf8(column) << expected;
  };
  last("last name", "人员姓名", QStringLiteral("王39"));
  last("last birth", "出生年月", QDate(1969, 4, 12));
  last("last registration", "登记时间", QDate(2006, 1, 31));
  last("last identity number", "证件号码", QStringLiteral("ID739"));
  last("last remark", "备注", QString(QLatin1String("")));

  // Excel 5.0/95: 8-bit texts in the workbook's code page.
  const QString empty(QLatin1String(""));
  // biff5-cp936.xls holds persons 901 to 904. The rows cover label, number, RK, multiple-RK and
  // formula cells whose texts are decoded through the workbook's code page.
  auto gbk = [&](const char* name, qint64 key, const char* column, const QVariant& expected) {
    QTest::addRow("biff5-cp936.xls %s", name)
        << QStringLiteral("biff5-cp936.xls") << QList<qint64>{901, 902, 903, 904} << key
        << QString::fromUtf8(column) << expected;
  };
  gbk("name", 901, "人员姓名", QStringLiteral("张三"));
  gbk("sex", 901, "人员性别", QStringLiteral("男"));
  gbk("age number", 901, "人员年龄", QStringLiteral("40"));
  gbk("date in a number cell", 901, "出生年月", QDate(1966, 5, 3));
  gbk("built-in date format", 901, "下岗时间", QDate(2004, 1, 1));
  gbk("mobile", 901, "手机", QStringLiteral("13900000000"));
  gbk("remark", 901, "备注", QStringLiteral("第一批"));
  gbk("four-character name", 902, "人员姓名", QStringLiteral("欧阳修文"));
  gbk("city", 902, "所在城市", QStringLiteral("北京"));
  gbk("registration date", 902, "登记时间", QDate(2006, 1, 31));
  gbk("rich text name", 903, "人员姓名", QStringLiteral("李四"));
  gbk("formula text result", 903, "人员年龄", QStringLiteral("45"));
  gbk("date in an RK cell", 903, "出生年月", QDate(1961, 2, 28));
  gbk("empty cell", 903, "前工作单位", empty);
  gbk("empty date cell", 903, "下岗时间", QVariant());
  gbk("identity type", 903, "证件类型", QStringLiteral("军官证"));
  gbk("zero-length text", 903, "备注", empty);
  gbk("multiple RK first", 904, "邮政编码", QStringLiteral("300100"));
  gbk("multiple RK second", 904, "家庭电话", QStringLiteral("22"));
  gbk("multiple RK last", 904, "手机", QStringLiteral("13800"));
  gbk("last column", 904, "备注", QStringLiteral("末行"));
  // A single person, 951, whose dates use the 1904 system and whose texts use characters of code
  // page 1252 beyond ASCII.
  auto latin = [&](const char* name, const char* column, const QVariant& expected) {
    QTest::addRow("biff5-cp1252.xls %s", name)
        << QStringLiteral("biff5-cp1252.xls") << QList<qint64>{951} << qint64(951)
        << QString::fromUtf8(column) << expected;
  };
  latin("name", "人员姓名", QStringLiteral("Müller"));
  latin("employer", "前工作单位", QStringLiteral("Café Zürich"));
  latin("1904 date", "出生年月", QDate(1950, 7, 14));
  latin("1904 built-in date", "下岗时间", QDate(1998, 3, 1));
  latin("1904 registration", "登记时间", QDate(1999, 12, 31));
  latin("address", "详细地址", QStringLiteral("Straße 5"));
  latin("postcode", "邮政编码", QStringLiteral("8001"));
  latin("euro and half", "备注", QStringLiteral("naïve € ½"));

  // Code pages that hold a letter back for a combining mark, a Mac code page, and workbooks
  // without CODEPAGE whose fonts name the script: every text whole, its last letter included.
  auto local = [&](const char* fixture, qint64 first, const char16_t* name, const char16_t* place,
                   const char16_t* second) {
    // The expected texts are brought to composed form (NFC). A letter followed by a combining mark
    // in the literal then compares equal to the single composed character the stored text must
    // hold.
    const QString whole = QString::fromUtf16(name).normalized(QString::NormalizationForm_C);
    const QString where = QString::fromUtf16(place).normalized(QString::NormalizationForm_C);
    const QList<qint64> keys{first, first + 1};
    auto row = [&](const char* what, qint64 key, const char* column, const QVariant& expected) {
      QTest::addRow("%s %s", fixture, what)
          << QString::fromLatin1(fixture) << keys << key << QString::fromUtf8(column) << expected;
    };
    row("name", first, "人员姓名", whole);
    row("employer", first, "前工作单位", where);
    row("city", first, "所在城市", where);
    row("last column", first, "备注", whole);
    row("birth date", first, "出生年月", QDate(1966, 5, 3));
    row("second name", first + 1, "人员姓名",
        QString::fromUtf16(second).normalized(QString::NormalizationForm_C));
  };
  // Two persons per workbook, keyed 961, 963, 965 and 967 onward; the name is also the last-column
  // remark, so the end of the row is read whole too.
  local("biff5-cp1258.xls", 961, u"Nguy\u00ea\u0303n V\u0103n An", u"H\u00e0 N\u00f4\u0323i",
        u"Tr\u00e2\u0300n Thi\u0323 Lan");
  local("biff5-cp1255.xls", 963, u"דוד כהן", u"ירושלים", u"שרה לוי");
  local("biff5-cp10029.xls", 965, u"Antonín Dvořák", u"Nelahozeves", u"Łukasz Żółw");
  local("biff5-fonts-cp1251.xls", 967, u"Иванов Пётр", u"Москва", u"Смирнова Анна");
  auto fonts936 = [&](const char* name, qint64 key, const char* column, const QVariant& expected) {
    QTest::addRow("biff5-fonts-cp936.xls %s", name)
        << QStringLiteral("biff5-fonts-cp936.xls") << QList<qint64>{971, 972} << key
        << QString::fromUtf8(column) << expected;
  };
  // biff5-fonts-cp936.xls holds persons 971 and 972, with Chinese texts checked in four columns.
  fonts936("name", 971, "人员姓名", QStringLiteral("张三"));
  fonts936("remark", 971, "备注", QStringLiteral("第一批"));
  fonts936("four-character name", 972, "人员姓名", QStringLiteral("欧阳修文"));
  fonts936("city", 972, "所在城市", QStringLiteral("北京"));
}

void PersonImportTest::storesEveryRowOfOtherWritersLayouts() {
  QFETCH(QString, fixture);
  QFETCH(QList<qint64>, keys);
  QFETCH(qint64, key);
  QFETCH(QString, column);
  QFETCH(QVariant, expected);
  TestDatabase database;
  const ImportResult result = importFixture(fixture);
  // On a refusal its reason is printed, so a failing fixture shows why it stopped.
  QVERIFY2(!result.refusal, result.refusal ? qPrintable(result.refusal->reason) : "");
  QCOMPARE(result.imported, keys.size());
  // `::keys` is the namespace helper; the `::` is needed because the fetched local `keys` hides
  // it. The comparison proves that exactly the listed persons were stored, in key order.
  QCOMPARE(::keys(), keys);
  compareStored(stored(column, key), expected);
}

// Workbooks written the way Excel and older tools lay out their records (make-record-fixtures):
// one column of every person stored, in key order.
void PersonImportTest::storesRecordShapesOfOtherWriters_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QString>("column");
  QTest::addColumn<QVariantList>("values");  // a QDate for date columns; invalid for Null
  QTest::addColumn<QString>("refusal");      // the reason the import stopped, if it did
  // format-cut-short-records.xls stores its first person and is then refused with notDate, so both
  // of its rows expect that reason and a single value.
  const QString shared = QStringLiteral("shared-formula-texts-records.xls");
  const QString formatCut = QStringLiteral("format-cut-short-records.xls");
  const QString labels = QStringLiteral("empty-labels-records.xls");
  const QString oldFormula = QStringLiteral("old-formula-id-records.xls");
  const QString notDate = QStringLiteral("“27546”不是日期");
  const QString empty(QLatin1String(""));
  const QVariant none;
  QTest::newRow("copied-down formula texts")
      << shared << "人员姓名" << QVariantList{"赵一", "钱二", "孙三", "李四", "周五", "吴六"}
      << QString();
  QTest::newRow("array formula text")
      << shared << "前工作单位"
      << QVariantList{"第一机床厂", "纺织厂", "纺织厂", "纺织厂", "纺织厂", "纺织厂"} << QString();
  QTest::newRow("data table text")
      << shared << "下岗原因" << QVariantList{"破产", "企业改制", "破产", "破产", "破产", "破产"}
      << QString();
  // Three formula results longer than one record: 5,000 and 9,000 characters, and 4,110 Chinese
  // characters followed by 100 letters. Each must be joined back into one text.
  QTest::newRow("formula texts longer than a record")
      << "long-formula-texts-records.xls"
      << "备注"
      << QVariantList{QString(5000, u'长'), QString(9000, u'a'),
                      QString(QString(4110, u'长') + QString(100, u'a'))}
      << QString();
  QTest::newRow("number with an unreadable format")
      << formatCut << "人员年龄" << QVariantList{"35"} << notDate;
  QTest::newRow("date beside an unreadable format")
      << formatCut << "出生年月" << QVariantList{QDate(1970, 5, 3)} << notDate;
  QTest::newRow("empty labels as texts")
      << labels << "人员性别" << QVariantList{empty, "女"} << QString();
  QTest::newRow("empty label in a date column")
      << labels << "登记时间" << QVariantList{none, QDate(2006, 1, 1)} << QString();
  QTest::newRow("empty label last") << labels << "备注" << QVariantList{empty, "无"} << QString();
  QTest::newRow("labels") << labels << "人员姓名" << QVariantList{"张三", "李四"} << QString();
  // old-formula-id-records.xls holds keys 1001 and 1002. A number in a text column comes back as
  // its decimal text.
  QTest::newRow("old formula id, number")
      << oldFormula << "编号" << QVariantList{1001, 1002} << QString();
  QTest::newRow("old formula id, text")
      << oldFormula << "人员姓名" << QVariantList{"郑七", "某人"} << QString();
  QTest::newRow("old formula id, number in a text column")
      << oldFormula << "人员年龄" << QVariantList{"35", "40"} << QString();
  QTest::newRow("old formula id, date")
      << oldFormula << "出生年月" << QVariantList{QDate(1970, 5, 3), QDate(1966, 1, 1)}
      << QString();
}

void PersonImportTest::storesRecordShapesOfOtherWriters() {
  QFETCH(QString, fixture);
  QFETCH(QString, column);
  QFETCH(QVariantList, values);
  QFETCH(QString, refusal);
  TestDatabase database;
  ImportResult result;
  try {
    result = importFixture(fixture);
  } catch (const ImportError& error) {
    // An ImportError means the whole workbook was refused, which none of these rows expects, so
    // its message becomes the failure.
    QFAIL(qPrintable(error.message()));
  }
  // An empty `refusal` means the import ran to the end. Otherwise the reason must match, and
  // `values` lists only the persons stored before the refusal.
  QCOMPARE(result.refusal ? result.refusal->reason : QString(), refusal);
  QCOMPARE(result.imported, values.size());
  QSqlQuery query = Sql::exec(MainDatabase(),
                              QStringLiteral("SELECT %1 FROM t_person ORDER BY 编号").arg(column));
  for (const QVariant& expected : values) {
    QVERIFY(query.next());
    compareStored(query.value(0), expected);
    // Stops at the first mismatch, so one wrong value does not bury the report under a failure for
    // every later row.
    if (QTest::currentTestFailed()) return;
  }
  // No row beyond `values`: the table holds exactly the persons listed.
  QVERIFY(!query.next());
}

void PersonImportTest::headerOnlyImportsNothingAndSucceeds() {
  TestDatabase database;
  const ImportResult result = importFixture(QStringLiteral("header-only-writeexcel.xls"));
  // A sheet with only its header row is a success with nothing to store, not a refusal.
  QVERIFY(!result.refusal);
  QCOMPARE(result.imported, 0);
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
}

void PersonImportTest::theSameWorkbookTwiceSkipsItsRows_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("rows");
  QTest::newRow(".xls") << "persons-writeexcel.xls" << 3;
  QTest::newRow(".xlsx") << "persons-shared-xlsxwriter.xlsx" << 3;
  QTest::newRow(".csv") << "persons-gb18030.csv" << 2;
}

void PersonImportTest::theSameWorkbookTwiceSkipsItsRows() {
  QFETCH(QString, fixture);
  QFETCH(int, rows);
  TestDatabase database;
  QCOMPARE(importFixture(fixture).imported, rows);
  const QList<QVariantList> before = table();
  // The second import must skip every row as already stored rather than refuse it as a repeated
  // 编号.
  const ImportResult again = importFixture(fixture);
  QVERIFY(!again.refusal);
  QCOMPARE(again.imported, 0);
  QCOMPARE(again.skipped, rows);
  // table() compares every column, so the skipped rows were not rewritten either.
  QCOMPARE(table(), before);
  // keptCount still equals the sheet's rows, so t_person_block did not count the skipped rows a
  // second time.
  QCOMPARE(keptCount(), rows);
  QCOMPARE(database.runsMissingDays(), 0);
}

// persons-utf8.csv (601 and 602) imported, then a copy with one line changed imported again.
void PersonImportTest::reimportAfterAFixSkipsTheStoredRows_data() {
  QTest::addColumn<QByteArray>("from");
  QTest::addColumn<QByteArray>("to");
  QTest::addColumn<int>("imported");
  QTest::addColumn<int>("skipped");
  QTest::addColumn<int>("refusedRow");  // 0: none
  QTest::newRow("row added after the stored ones")
      << QByteArray() << QByteArray("603,新人,男\n") << 1 << 2 << 0;
  QTest::newRow("first row differs")
      << QByteArray("601,王五") << QByteArray("601,王伍") << 0 << 0 << 2;
  QTest::newRow("second row differs")
      << QByteArray("602,赵六") << QByteArray("602,赵陆") << 0 << 1 << 3;
  QTest::newRow("stored row after a new one")
      << QByteArray("601,王五") << QByteArray("600,新人\r\n601,王五") << 1 << 0 << 3;
}

void PersonImportTest::reimportAfterAFixSkipsTheStoredRows() {
  QFETCH(QByteArray, from);
  QFETCH(QByteArray, to);
  QFETCH(int, imported);
  QFETCH(int, skipped);
  QFETCH(int, refusedRow);
  TestDatabase database;
  QCOMPARE(importFixture(QStringLiteral("persons-utf8.csv")).imported, 2);
  QByteArray content = Fixtures::bytes(QStringLiteral("persons-utf8.csv"));
  if (from.isEmpty())
    content += to;
  else
    content.replace(from, to);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("人员.csv"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
  file.close();
  const ImportResult result = PersonImporter::importFile(database.db(), path);
  QCOMPARE(result.imported, imported);
  QCOMPARE(result.skipped, skipped);
  QCOMPARE(result.refusal.has_value(), refusedRow > 0);
  if (refusedRow > 0) {
    QCOMPARE(result.refusal->sheetRow, refusedRow);
    // Position 0 blames column A, 编号.
    QCOMPARE(result.refusal->position, 0);
    QVERIFY(result.refusal->reason.endsWith(QStringLiteral("已存在")));
    // skippedBefore reports the rows passed over before the refused one, the same number as
    // `skipped`.
    QCOMPARE(result.refusal->skippedBefore, skipped);
  }
  // 601 keeps its first name, 王五: the changed row did not overwrite the stored person.
  QCOMPARE(database.count(QStringLiteral("t_person")), 2 + imported);
  QCOMPARE(stored(QStringLiteral("人员姓名"), 601).toString(), QStringLiteral("王五"));
}

// problems.csv: a date that is none, a 编号 that is no number and a 编号 given twice; its
// first row is stored before the check.
// Identity numbers that fail their check or come twice (in either form) are warned of, and
// the sheet can still be imported.
void PersonImportTest::checkWarnsOfIdentityNumbers() {
  TestDatabase database;
  QByteArray sheet =
      "编号,人员姓名,人员性别,人员年龄,出生年月,前工作单位,人员职称,下岗时间,下岗原因,所在城市,"
      "所在区,详细地址,邮政编码,家庭电话,手机,登记时间,证件类型,证件号码,是否办理,备注\n";
  // Each call appends one person. Key k lands on sheet row k + 1, with 证件类型 in column Q and 证件号码
  // in column R.
  const auto row = [&](int key, const char* type, const char* number) {
    sheet += QByteArray::number(key) + ",张三,,,,,,,,,,,,,,," + type + "," + number + ",,\n";
  };
  row(1, "身份证", "11010519491231002X");
  row(2, "身份证", "110105194912310021");
  // Person 3 repeats person 1's number with a lowercase x and is reported as the same as row 2.
  // Person 2's number fails its check digit on row 3.
  row(3, "身份证", "11010519491231002x");
  // Only 身份证 numbers are checked, so person 4's 军官证 number 12345 draws no warning.
  row(4, "军官证", "12345");
  const ImportCheckReport report = ImportCheck(database.db()).run(sheet, QStringLiteral("ids.csv"));
  QCOMPARE(report.rows, 4);
  // Both findings are warnings, so the report does not stop the import.
  QVERIFY(!report.stopsImport());
  QStringList texts;
  for (const ImportProblem& problem : report.problems) texts << problem.text();
  QCOMPARE(texts,
           (QStringList{
               QStringLiteral(
                   "提醒：工作表第3行R列（证件号码）：证件号码“110105194912310021”校验位不对"),
               QStringLiteral(
                   "提醒：工作表第4行R列（证件号码）：证件号码“11010519491231002x”与第2行相同"),
           }));
}

void PersonImportTest::checkListsEveryProblemAndWritesNothing() {
  TestDatabase database;
  // problems.csv stores its first person and is then refused, so the check below finds one row
  // already stored.
  const ImportResult first = importFixture(QStringLiteral("problems.csv"));
  QCOMPARE(first.imported, 1);
  const QList<QVariantList> before = table();
  const ImportCheckReport report =
      ImportCheck(database.db())
          .run(Fixtures::bytes(QStringLiteral("problems.csv")), QStringLiteral("problems.csv"));
  // The check wrote nothing: every column of every row is unchanged.
  QCOMPARE(table(), before);
  QCOMPARE(report.rows, 6);
  QCOMPARE(report.alreadyStored, 1);
  QVERIFY(report.stopsImport());
  QStringList texts;
  for (const ImportProblem& problem : report.problems)
    if (problem.severity == ImportProblem::Severity::Problem) texts << problem.text();
  // Row 6's 编号701 is reported twice: once as already in the register, since the first import
  // stored it from row 2, and once as a repeat of row 2 within the same sheet.
  QCOMPARE(texts, (QStringList{
                      QStringLiteral("工作表第3行E列（出生年月）：“1970年5月”不是日期"),
                      QStringLiteral("工作表第5行A列（编号）：编号“七〇四”不是整数"),
                      QStringLiteral("工作表第6行A列（编号）：编号701已存在"),
                      QStringLiteral("工作表第6行A列（编号）：编号701与第2行重复"),
                  }));

  // A warning is shown but stops nothing.
  const ImportCheckReport warned{
      1, 0, {ImportProblem{ImportProblem::Severity::Warning, 2, 17, QStringLiteral("请核对")}}};
  // This report is built by hand: one row, none already stored, and one warning at row 2, column
  // 17. Column 17 is R (证件号码), counting from A = 0. The summary counts it as a 提醒, not a problem.
  QVERIFY(!warned.stopsImport());
  QCOMPARE(warned.problems.first().text(),
           QStringLiteral("提醒：工作表第2行R列（证件号码）：请核对"));
  QCOMPARE(warned.summary(), QStringLiteral("共1行；没有发现问题。另有1条提醒。"));
}

void PersonImportTest::refusedRowKeepsTheRowsBefore_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("reason");
  QTest::addColumn<QList<qint64>>("stored");
  // Both fixtures refuse their third person, on sheet row 4, after storing the two before it.
  // Position 4 is E (出生年月), and 0 is A (编号).
  QTest::newRow("text that is no date")
      << "refused-date-writeexcel.xls" << 4 << "“1970年5月”不是日期" << QList<qint64>{201, 202};
  QTest::newRow("repeated number")
      << "refused-duplicate-writeexcel.xls" << 0 << "编号301已存在" << QList<qint64>{301, 302};
}

void PersonImportTest::refusedRowKeepsTheRowsBefore() {
  QFETCH(QString, fixture);
  QFETCH(int, position);
  QFETCH(QString, reason);
  QFETCH(QList<qint64>, stored);
  TestDatabase database;
  const ImportResult result = importFixture(fixture);
  QVERIFY(result.refusal);
  QCOMPARE(result.imported, 2);
  QCOMPARE(result.refusal->sheetRow, 4);
  QCOMPARE(result.refusal->position, position);
  QCOMPARE(result.refusal->reason, reason);
  QCOMPARE(result.refusal->importedBefore, 2);
  // Only the keys of the two rows before the refused one are stored.
  QCOMPARE(keys(), stored);
}

void PersonImportTest::valuesThatWouldBeStoredAlteredAreRefused_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("reason");
  const QString digits =
      QStringLiteral("数字超过15位，无法精确保存，请在工作簿中将该列设为文本格式");
  // Position 17 is R (证件号码) and 13 is N (家庭电话). A number cell of more than 15 digits, positive or
  // negative, cannot be kept exactly.
  QTest::newRow("identity number typed as a number")
      << "refused-long-number-writeexcel.xls" << 17 << digits;
  QTest::newRow("sixteen digits, negative")
      << "refused-sixteen-digits-writeexcel.xls" << 13 << digits;
  // Position 7 is H (下岗时间) and 4 is E (出生年月). A negative year is out of range, while year 0000 is
  // not read as a date at all.
  QTest::newRow("year before one") << "refused-negative-year-writeexcel.xls" << 7
                                   << "“-0001-01-01”的年份不在1至9999之间，无法保存";
  QTest::newRow("year zero") << "refused-year-zero-writeexcel.xls" << 4 << "“0000-01-01”不是日期";
}

// The first person holds the value; neither it nor the person after it is written.
void PersonImportTest::valuesThatWouldBeStoredAlteredAreRefused() {
  QFETCH(QString, fixture);
  QFETCH(int, position);
  QFETCH(QString, reason);
  TestDatabase database;
  const ImportResult result = importFixture(fixture);
  QVERIFY(result.refusal);
  QCOMPARE(result.imported, 0);
  // The value is in the first person, on sheet row 2, so nothing precedes the refusal.
  QCOMPARE(result.refusal->sheetRow, 2);
  QCOMPARE(result.refusal->position, position);
  QCOMPARE(result.refusal->reason, reason);
  QCOMPARE(result.refusal->importedBefore, 0);
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
}

void PersonImportTest::fifteenDigitNumbersAreStoredAsTyped() {
  TestDatabase database;
  const ImportResult result = importFixture(QStringLiteral("fifteen-digits-writeexcel.xls"));
  QVERIFY(!result.refusal);
  QCOMPARE(result.imported, 1);
  // Fifteen digits is the longest number cell kept as typed, the sixteen-digit case above being
  // refused; both signs are taken.
  QCOMPARE(stored(QStringLiteral("证件号码"), 901).toString(), QStringLiteral("999999999999999"));
  QCOMPARE(stored(QStringLiteral("家庭电话"), 901).toString(), QStringLiteral("-999999999999999"));
}

// A refusal from the engine itself (here a rule on one number): the rows before it stay,
// also on engines that abandon the transaction after a failed statement.
void PersonImportTest::rowTheDatabaseRefusesKeepsTheRowsBefore() {
  TestDatabase database;
  // Each branch makes the engine reject only the insert of 编号 1150: a CHECK constraint on
  // PostgreSQL, and on the other engine a trigger raising ABORT.
  if (Database::isPostgres(database.db()))
    Sql::exec(database.db(),
              QStringLiteral("ALTER TABLE t_person ADD CONSTRAINT no_1150 CHECK (编号 <> 1150)"));
  else
    Sql::exec(database.db(), QStringLiteral("CREATE TRIGGER no_1150 BEFORE INSERT ON t_person "
                                            "WHEN NEW.编号 = 1150 BEGIN SELECT RAISE(ABORT, "
                                            "'no 1150'); END"));
  // Progress reports (done, total) are collected so the last one can be checked.
  QList<std::pair<int, int>> reports;
  const ImportResult result = PersonImporter::importFile(
      database.db(), Fixtures::path(QStringLiteral("many-writeexcel.xls")),
      [&](int done, int total) {
        reports.append({done, total});
      });
  QVERIFY(result.refusal);
  // The expected numbers put person n on sheet row n + 1 under key 1000 + n. So 1150 is the 150th
  // person, on sheet row 151, and the 149 before it stay, the highest being 1149.
  QCOMPARE(result.imported, 149);
  QCOMPARE(result.refusal->sheetRow, 151);
  // -1: the database refused the row, so no column is blamed.
  QCOMPARE(result.refusal->position, -1);
  QCOMPARE(result.refusal->importedBefore, 149);
  QCOMPARE(database.count(QStringLiteral("t_person")), 149);
  // t_person_block agrees with the 149 rows kept, not with the refused one.
  QCOMPARE(keptCount(), 149);
  QCOMPARE(Sql::scalar(database.db(), QStringLiteral("SELECT max(编号) FROM t_person")).toInt(),
           1149);
  QVERIFY(!reports.isEmpty());
  // The last progress report counts the 149 stored out of the sheet's 300.
  QCOMPARE(reports.last(), (std::pair<int, int>{149, 300}));
}

void PersonImportTest::refusedRowAmongManyKeepsTheRowsBefore_data() {
  QTest::addColumn<int>("storedBefore");  // persons 1.. in the register as the sheet has them
  QTest::addColumn<int>("handAdded");     // a person the register holds under this 编号; 0: none
  QTest::addColumn<int>("position");      // the cell of person 100 changed, and the one blamed
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("reason");
  // Person 100 is on sheet row 101. Here its 编号 becomes 40, repeating person 40, who was stored
  // earlier in the same import.
  QTest::newRow("number repeated from an earlier row") << 0 << 0 << 0 << "40"
                                                       << "编号40已存在";
  // Person 100 keeps its key, but a person 100 inserted by hand makes it a repeat.
  QTest::newRow("number of a person in the register") << 0 << 100 << 0 << "100"
                                                      << "编号100已存在";
  // Position 4 is E (出生年月).
  QTest::newRow("text that is no date") << 0 << 0 << 4 << "明天"
                                        << "“明天”不是日期";
  // Persons 1 to 50 are imported first, so this run skips them, stores 51 to 99 and is refused at
  // row 101 with 50 skipped before it.
  QTest::newRow("after rows passed over") << 50 << 0 << 0 << "40"
                                          << "编号40已存在";
}

// A row in the middle of the many stored at once on a shared server: the rows before it are kept
// and the message is that of one row at a time.
void PersonImportTest::refusedRowAmongManyKeepsTheRowsBefore() {
  QFETCH(int, storedBefore);
  QFETCH(int, handAdded);
  QFETCH(int, position);
  QFETCH(QString, value);
  QFETCH(QString, reason);
  TestDatabase database;
  // Changes only person 100's cell at the row's position, leaving persons 1–99 and 101–300 as
  // personsCsv writes them.
  const auto refusedAt100 = [&](int key, QStringList& cells) {
    if (key == 100) cells[position] = value;
  };
  const QString name = QStringLiteral("人员.csv");
  if (storedBefore > 0)
    QCOMPARE(
        PersonImporter::importWorkbook(database.db(), personsCsv(storedBefore, {}), name).imported,
        storedBefore);
  if (handAdded > 0)
    Sql::exec(database.db(), QStringLiteral("INSERT INTO t_person(编号, 人员姓名) VALUES(?, ?)"),
              {handAdded, QStringLiteral("李四")});

  const ImportResult result =
      PersonImporter::importWorkbook(database.db(), personsCsv(300, refusedAt100), name);
  QVERIFY(result.refusal);
  // 99 persons come before person 100. Those already stored count as skipped, not imported.
  QCOMPARE(result.imported, 99 - storedBefore);
  QCOMPARE(result.skipped, storedBefore);
  // The refusal text must equal that of an ImportRefusal built from row 101, the position, the
  // reason and both counts.
  QCOMPARE(result.refusal->text(),
           (ImportRefusal{101, position, reason, 99 - storedBefore, storedBefore}.text()));
  QList<qint64> expected;
  for (qint64 key = 1; key < 100; ++key) expected << key;
  // The person added by hand stays, keyed 100, after persons 1 to 99.
  if (handAdded > 0) expected << handAdded;
  QCOMPARE(keys(), expected);
  // The newest t_log entry records this run's count of stored rows, for example 49行 after 50 were
  // passed over.
  QCOMPARE(Sql::scalar(database.db(), QStringLiteral("SELECT 内容 FROM t_log ORDER BY 编号 DESC"))
               .toString(),
           QStringLiteral("%1行").arg(99 - storedBefore));
}

void PersonImportTest::zeroLengthTextsAreEmptyValues() {
  TestDatabase database;
  const ImportResult result = importFixture(QStringLiteral("empty-strings-writeexcel.xls"));
  QVERIFY(!result.refusal);
  QCOMPARE(result.imported, 2);
  QCOMPARE(stored(QStringLiteral("人员姓名"), 401).toString(), QString());
  // A zero-length text cell stores '' in a text column, not Null.
  QVERIFY(!stored(QStringLiteral("人员姓名"), 401).isNull());
  // In a date column the same zero-length text stores Null.
  QVERIFY(stored(QStringLiteral("登记时间"), 401).isNull());
  QCOMPARE(stored(QStringLiteral("人员姓名"), 402).toString(), QStringLiteral("王五"));
}

void PersonImportTest::preChecksWriteNothing_data() {
  QTest::addColumn<QByteArray>("content");  // written to a file in a temporary folder
  QTest::addColumn<QString>("fixture");     // or a committed workbook
  QTest::addColumn<QString>("message");
  // With neither content nor fixture, the path stays empty, as when no file was chosen in the
  // list.
  QTest::newRow("no file chosen") << QByteArray() << QString() << "请先在文件列表中选择";
  QTest::newRow("not a workbook") << QByteArray("编号,人员姓名\n1,张三\n") << QString()
                                  << "不是Excel工作簿";
  // The first 3000 bytes of a real workbook.
  QTest::newRow("truncated") << Fixtures::bytes("persons-writeexcel.xls").left(3000) << QString()
                             << "已损坏或不完整";
  // A file of these fourteen bytes must be named as an Excel 4.0 or earlier workbook, not as a
  // damaged one.
  QByteArray excel4("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00", 10);
  excel4 += QByteArray("\x0a\x00\x00\x00", 4);
  QTest::newRow("Excel 4.0 worksheet") << excel4 << QString() << "是Excel 4.0或更早版本的工作簿";
  QTest::newRow("no sheet T_PERSON") << QByteArray() << "no-sheet-writeexcel.xls"
                                     << "没有工作表T_PERSON";
  QTest::newRow("nineteen columns") << QByteArray() << "few-columns-writeexcel.xls"
                                    << "只有19列，导入需要20列";
  QTest::newRow("xlsx without T_PERSON") << QByteArray() << "no-sheet-xlsxwriter.xlsx"
                                         << "没有工作表T_PERSON";
  QTest::newRow("xlsx cut short") << QByteArray() << "damaged-cut-short.xlsx"
                                  << "已损坏或不完整";
  QTest::newRow("xlsx sheet data overwritten") << QByteArray() << "damaged-sheet-data.xlsx"
                                               << "已损坏或不完整";
  QTest::newRow("xlsx with a password") << QByteArray() << "protected-password.xlsx"
                                        << "设有密码保护";
  // This expected text also names the file, since the test matches fragments with contains().
  QTest::newRow("Excel 95 with a password") << QByteArray() << "biff5-password.xls"
                                            << "工作簿biff5-password.xls设有密码保护";
  // A zip of 22 bytes holding no workbook must read as damaged.
  QTest::newRow("zip without a workbook")
      << QByteArray("PK\x05\x06" + QByteArray(18, '\0')) << QString() << "已损坏或不完整";
  // Which of two parts of one name a reader takes is anyone's guess.
  QTest::newRow("xlsx with the sheet twice") << QByteArray() << "damaged-duplicate-entry.xlsx"
                                             << "已损坏或不完整";
  // Entity definitions that would grow to a billion characters, and document types in each
  // part: refused before any entity is expanded.
  for (const char* part : {"entities-sharedstrings", "doctype-workbook", "doctype-workbook-rels",
                           "doctype-styles", "doctype-package-rels"})
    QTest::addRow("xlsx %s", part)
        << QByteArray() << QStringLiteral("hostile-%1.xlsx").arg(QLatin1String(part))
        << "已损坏或不完整";
  // 100,000 elements nested in a shared string's text.
  QTest::newRow("xlsx nested deep") << QByteArray() << "hostile-nested-sharedstring.xlsx"
                                    << "已损坏或不完整";
}

void PersonImportTest::preChecksWriteNothing() {
  QFETCH(QByteArray, content);
  QFETCH(QString, fixture);
  QFETCH(QString, message);
  TestDatabase database;
  QTemporaryDir dir;
  QString path;
  if (!fixture.isEmpty()) {
    path = Fixtures::path(fixture);
  } else if (!content.isEmpty()) {
    path = dir.filePath(QStringLiteral("人员.xls"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  try {
    PersonImporter::importFile(database.db(), path);
    QFAIL("imported without complaint");
  } catch (const ImportError& error) {
    // Messages are matched by fragment, since the full message also names the file and closes with
    // the sentence saying nothing was imported.
    QVERIFY2(error.message().contains(message), qPrintable(error.message()));
  }
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
}

// The rows are stored while the rest of the sheet is read; what only its end shows still
// refuses the whole workbook.
void PersonImportTest::problemsFoundLateInTheSheetWriteNothing_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("message");
  // Record row 300 is the last person and column 17 is R. The shared-text index is set to the
  // largest 32-bit value, so the workbook reads as damaged only when its end is reached.
  QTest::newRow("damage in the last row") << many([](Fixtures::CellRecord& cell) {
    if (cell.type == Fixtures::CellRecord::SharedText && cell.row == 300 && cell.column == 17)
      qToLittleEndian<quint32>(0xFFFFFFFF, cell.value);
  }) << "工作簿人员.xls已损坏或不完整，无法读取，没有导入任何数据。";
  const QString narrow = QStringLiteral("工作表T_PERSON只有19列，导入需要20列，没有导入任何数据。");
  // T's cells moved into S leave nineteen columns, a problem the import meets only after rows have
  // started to be stored.
  QTest::newRow("nineteen columns") << many(narrowed) << narrow;
  // The narrowed sheet also has person 2's birth date refused. The whole-workbook refusal wins,
  // and even person 1 is not kept.
  QTest::newRow("nineteen columns and a refused row") << many([](Fixtures::CellRecord& cell) {
    narrowed(cell);
    secondBirthNoDate(cell);
  }) << narrow;
}

void PersonImportTest::problemsFoundLateInTheSheetWriteNothing() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, message);
  TestDatabase database;
  QList<std::pair<int, int>> reports;
  try {
    PersonImporter::importWorkbook(database.db(), bytes, QStringLiteral("人员.xls"),
                                   [&](int done, int total) {
                                     reports.append({done, total});
                                   });
    QFAIL("imported without complaint");
  } catch (const ImportError& error) {
    QCOMPARE(error.message(), message);
  }
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
  // Nothing is left open: a later import goes in whole.
  QCOMPARE(importFixture(QStringLiteral("many-writeexcel.xls")).imported, 300);
}

// Stored while read or from the whole sheet, the table, the result and the last progress report
// are the same; rows the workbook holds out of order are taken from the whole sheet.
void PersonImportTest::readWhileStoringGivesTheWholeSheetsResult_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("imported");
  for (const auto& [fixture, imported] :
       {std::pair{"persons-writeexcel.xls", 3}, std::pair{"persons-libreoffice.xls", 3},
        std::pair{"header-only-writeexcel.xls", 0}, std::pair{"empty-strings-writeexcel.xls", 2},
        std::pair{"refused-date-writeexcel.xls", 2},
        std::pair{"refused-duplicate-writeexcel.xls", 2}, std::pair{"many-writeexcel.xls", 300},
        std::pair{"shared-formula-texts-records.xls", 6},
        std::pair{"long-formula-texts-records.xls", 3},
        std::pair{"format-cut-short-records.xls", 1}, std::pair{"empty-labels-records.xls", 2},
        std::pair{"old-formula-id-records.xls", 2}})
    QTest::newRow(fixture) << Fixtures::bytes(QString::fromLatin1(fixture)) << imported;
  // Person 280's 出生年月 shows the first shared text, which is no date, so 279 persons are stored
  // before the refusal.
  QTest::newRow("a refused row in the second batch") << many([](Fixtures::CellRecord& cell) {
    if (cell.type == Fixtures::CellRecord::SharedText && cell.row == 280 && cell.column == 4)
      qToLittleEndian<quint32>(0, cell.value);
  }) << 279;
  // Row 10 keeps its key; the gap before row 400 stops the import.
  QTest::newRow("texts of a row after later rows") << many([](Fixtures::CellRecord& cell) {
    if (cell.type == Fixtures::CellRecord::SharedText && cell.row == 10) cell.row = 400;
  }) << 300;
  QTest::newRow("a row split") << many([](Fixtures::CellRecord& cell) {
    // Row 200's cell in column T is written among row 5's records, so the workbook holds part of
    // row 200 out of order; all 300 persons are still stored.
    if (cell.row == 200 && cell.column == 19) cell.row = 5;
  }) << 300;
  QTest::newRow("a key moved into the row before") << many([](Fixtures::CellRecord& cell) {
    // Row 150's number cells, its key among them, are moved onto row 149, and only 149 persons
    // come through.
    if (cell.type == Fixtures::CellRecord::Number && cell.row == 150) cell.row = 149;
  }) << 149;
}

void PersonImportTest::readWhileStoringGivesTheWholeSheetsResult() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, imported);
  TestDatabase database;
  const QString name = QStringLiteral("人员.xls");
  using Reports = QList<std::pair<int, int>>;
  Reports streamedReports;
  const ImportResult streamed =
      PersonImporter::importWorkbook(database.db(), bytes, name, [&](int done, int total) {
        // No report may count more rows done than the total.
        QVERIFY(done <= total);
        streamedReports.append({done, total});
      });
  const QList<QVariantList> streamedTable = table();
  // Emptied so the second import, over the same keys, starts from the same table as the first.
  Sql::exec(database.db(), QStringLiteral("DELETE FROM t_person"));
  Reports wholeReports;
  // importRows stores from the sheet parsed whole by PersonSheet::fromBytes. The streamed import
  // above must agree with it on count, refusal and stored values.
  const ImportResult whole = PersonImporter::importRows(
      database.db(), PersonSheet::fromBytes(bytes, name), [&](int done, int total) {
        wholeReports.append({done, total});
      });
  QCOMPARE(streamed.imported, imported);
  QCOMPARE(whole.imported, imported);
  QCOMPARE(streamed.refusal.has_value(), whole.refusal.has_value());
  if (whole.refusal) QCOMPARE(streamed.refusal->text(), whole.refusal->text());
  QCOMPARE(streamedTable, table());
  // Only the final reports are compared; the two paths are not required to report at the same
  // points along the way.
  QCOMPARE(streamedReports.last(), wholeReports.last());
}

void PersonImportTest::personsAddedLaterGetFreshNumbers() {
  TestDatabase database;
  QCOMPARE(importFixture(QStringLiteral("persons-writeexcel.xls")).imported, 3);
  // A person inserted without 编号 gets 104, the one after the highest imported key, 103.
  Sql::exec(database.db(), QStringLiteral("INSERT INTO t_person(人员姓名) VALUES(?)"),
            {QStringLiteral("新人")});
  QCOMPARE(
      Sql::scalar(database.db(), QStringLiteral("SELECT 编号 FROM t_person WHERE 人员姓名 = ?"),
                  {QStringLiteral("新人")})
          .toInt(),
      104);
}

void PersonImportTest::refusalNamesRowColumnReasonAndCount() {
  // Row 7 at position 15, which is P (登记时间). The count 5 reads as 此前的5行已导入.
  const QString text = ImportRefusal{7, 15, QStringLiteral("“明天”不是日期"), 5}.text();
  QVERIFY2(text.startsWith(QStringLiteral("工作表第7行P列（登记时间）：“明天”不是日期。")),
           qPrintable(text));
  QVERIFY(text.contains(QStringLiteral("此前的5行已导入")));
  // Position -1 names no column, so the text goes straight from the row to the reason.
  const QString unknown = ImportRefusal{3, -1, QStringLiteral("数据库拒绝了此行"), 1}.text();
  QVERIFY(unknown.startsWith(QStringLiteral("工作表第3行：数据库拒绝了此行。")));
}

void PersonImportTest::keysPastThirtyTwoBitsComeBackExact_data() {
  QTest::addColumn<qint64>("key");
  // 2,147,483,647 is the largest signed 32-bit number; 3,000,000,000 is past it and still exact as
  // a double.
  QTest::newRow("largest 32-bit number") << qint64(2147483647);
  QTest::newRow("past 32 bits") << qint64(3000000000);
}

// The first person's number in a real workbook; a person added by hand afterwards gets the
// next number, and both are found by their numbers.
void PersonImportTest::keysPastThirtyTwoBitsComeBackExact() {
  QFETCH(qint64, key);
  TestDatabase database;
  // Rewrites the first person's key cell (record row 1, column A, a number record) with the key's
  // double bits in little-endian order, the form in which the cell stores its value.
  const QByteArray bytes = Fixtures::withCells(
      QStringLiteral("persons-writeexcel.xls"), [&](Fixtures::CellRecord& cell) {
        if (cell.type == Fixtures::CellRecord::Number && cell.row == 1 && cell.column == 0)
          qToLittleEndian<quint64>(std::bit_cast<quint64>(double(key)), cell.value);
      });
  const ImportResult result =
      PersonImporter::importWorkbook(database.db(), bytes, QStringLiteral("人员.xls"), {});
  QVERIFY(!result.refusal);
  QCOMPARE(result.imported, 3);
  // The other two persons keep 102 and 103, and the changed key sorts last.
  QCOMPARE(keys(), (QList<qint64>{102, 103, key}));
  const PersonStore store(database.db());
  PersonRecord later;
  later.name = QStringLiteral("新人");
  const qint64 added = store.insert(later);
  // A person added through PersonStore gets key + 1, so the key sequence moved on past the large
  // imported key.
  QCOMPARE(added, key + 1);
  QCOMPARE(store.findById(key).value_or(PersonRecord{}).name, QStringLiteral("O'Brien"));
  QCOMPARE(store.findById(added).value_or(PersonRecord{}).name, QStringLiteral("新人"));
}

void PersonImportTest::keyCellsTakeSixtyFourBitWholeNumbers_data() {
  QTest::addColumn<SheetCell>("cell");
  QTest::addColumn<qint64>("key");  // stored; 0 when refused
  QTest::addColumn<QString>("reason");
  // Number and Text cells both carry their value as text, and a Text key must be read as an
  // integer without going through a double.
  const auto number = [](const char* text) {
    return SheetCell{SheetCell::Kind::Number, QString::fromLatin1(text), {}};
  };
  const auto text = [](const char* text) {
    return SheetCell{SheetCell::Kind::Text, QString::fromLatin1(text), {}};
  };
  QTest::newRow("number past 32 bits") << number("3000000000") << qint64(3000000000) << QString();
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so only an integer
  // parse keeps it.
  QTest::newRow("text past what a double holds exactly")
      << text("9007199254740993") << qint64(9007199254740993) << QString();
  // qint64's maximum is accepted; one more is out of range.
  QTest::newRow("largest 64-bit number")
      << text("9223372036854775807") << std::numeric_limits<qint64>::max() << QString();
  QTest::newRow("past 64 bits") << text("9223372036854775808") << qint64(0)
                                << QStringLiteral("编号“9223372036854775808”超出范围");
  // A number cell of 10^20 is past 64 bits as well and is refused as out of range, not as a
  // fraction.
  QTest::newRow("huge number cell") << number("100000000000000000000") << qint64(0)
                                    << QStringLiteral("编号“100000000000000000000”超出范围");
  QTest::newRow("fraction") << number("1.5") << qint64(0) << QStringLiteral("编号“1.5”不是整数");
}

void PersonImportTest::keyCellsTakeSixtyFourBitWholeNumbers() {
  QFETCH(SheetCell, cell);
  QFETCH(qint64, key);
  QFETCH(QString, reason);
  TestDatabase database;
  SheetRow row;
  row.index = 1;
  // A one-row sheet with index 1 and two cells, the key at A and a name at B; the other columns
  // are absent.
  row.cells = {cell, SheetCell{SheetCell::Kind::Text, QStringLiteral("张三"), {}}};
  // importRows bypasses the file readers and tests only how a key cell becomes a 64-bit 编号.
  const ImportResult result = PersonImporter::importRows(database.db(), {row}, {});
  QCOMPARE(result.refusal ? result.refusal->reason : QString(), reason);
  // A key of 0 in the data means the row is refused and nothing is stored.
  QCOMPARE(keys(), key ? QList<qint64>{key} : QList<qint64>{});
}

// A PostgreSQL database made when keys were 32-bit keeps its columns: numbers in their range
// are stored and added as before, a larger one is refused by the database at its row.
void PersonImportTest::earlierThirtyTwoBitKeysKeepWorking() {
  if (!TestDatabase::usingPostgres()) QSKIP("SQLite keys have always been 64-bit");
  TestDatabase database;
  Sql::exec(database.db(), QStringLiteral("ALTER TABLE t_person ALTER COLUMN 编号 TYPE integer"));
  const QString sequence = Sql::scalar(database.db(), QStringLiteral("SELECT "
                                                                     "pg_get_serial_sequence('t_"
                                                                     "person', '编号')"))
                               .toString();
  // The sequence name comes from pg_get_serial_sequence, so the ALTER reaches the sequence that
  // feeds 编号.
  Sql::exec(database.db(), QStringLiteral("ALTER SEQUENCE %1 AS integer").arg(sequence));

  QCOMPARE(importFixture(QStringLiteral("persons-writeexcel.xls")).imported, 3);
  PersonRecord later;
  later.name = QStringLiteral("新人");
  // The import of 101–103 moved the sequence on, so the next person gets 104 with 32-bit columns.
  QCOMPARE(PersonStore(database.db()).insert(later), qint64(104));
  // The third person of many-writeexcel.xls gets 3,000,000,000, past a 32-bit column. The first
  // two are stored, and the database refuses sheet row 4.
  const QByteArray tooLarge =
      Fixtures::withCells(QStringLiteral("many-writeexcel.xls"), [](Fixtures::CellRecord& cell) {
        if (cell.type == Fixtures::CellRecord::Number && cell.row == 3 && cell.column == 0)
          qToLittleEndian<quint64>(std::bit_cast<quint64>(3000000000.0), cell.value);
      });
  const ImportResult result =
      PersonImporter::importWorkbook(database.db(), tooLarge, QStringLiteral("人员.xls"), {});
  QVERIFY(result.refusal);
  QCOMPARE(result.imported, 2);
  QCOMPARE(result.refusal->sheetRow, 4);
  QVERIFY2(result.refusal->reason.startsWith(QStringLiteral("数据库拒绝了此行")),
           qPrintable(result.refusal->reason));
  // 6 = the 3 imported, the 1 inserted and the 2 stored before the refused row.
  QCOMPARE(database.count(QStringLiteral("t_person")), 6);
}

// Workbooks of Excel 2013 and later, LibreOffice and openpyxl holding what a careless reader
// gets wrong (tests/fixtures/make-xlsx-reading-fixtures): each value stored as the writer meant.
void PersonImportTest::storesWhatEachWriterMeant_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("column");
  QTest::addColumn<QVariant>("expected");
  const QVariant born = QDate(1970, 5, 3);
  const QVariant empty = QString(QLatin1String(""));
  const auto row = [](const char* name, const char* fixture, int key, const char* column,
                      const QVariant& expected) {
    QTest::newRow(name) << fixture << key << QString::fromUtf8(column) << expected;
  };
  row("1904 dates beside Excel 2013's x15:workbookPr", "persons-1904-excel2013.xlsx", 1001,
      "出生年月", born);
  row("date format beside a conditional format's", "persons-dxf-numfmt-excel.xlsx", 1101,
      "出生年月", born);
  row("number format beside a conditional date format", "persons-dxf-numfmt-excel.xlsx", 1101,
      "邮政编码", QStringLiteral("100080"));
  // A formula saved without a cached value stores an empty text.
  row("openpyxl formula without a value", "formulas-times-openpyxl.xlsx", 1801, "人员年龄", empty);
  row("openpyxl text formula without a value", "formulas-times-openpyxl.xlsx", 1801, "备注", empty);
  row("openpyxl time of day in a text column", "formulas-times-openpyxl.xlsx", 1802, "备注",
      QStringLiteral("10:10:10"));
  // A time of day is kept as its text, 10:10:10, in a text column even under a date format.
  row("time of day under a date format in a text column", "time-serial-excel.xlsx", 1201, "备注",
      QStringLiteral("10:10:10"));
  row("month-only format", "month-formats-libreoffice.xlsx", 1401, "出生年月", born);
  row("month and a dot", "month-formats-libreoffice.xlsx", 1402, "出生年月", born);
  row("year and month", "month-formats-libreoffice.xlsx", 1403, "出生年月", born);
  // A value under an elapsed-time format is stored as the number 0.5, not as a date.
  row("elapsed time stays a number", "month-formats-libreoffice.xlsx", 1403, "家庭电话",
      QStringLiteral("0.5"));
}

void PersonImportTest::storesWhatEachWriterMeant() {
  QFETCH(QString, fixture);
  QFETCH(int, key);
  QFETCH(QString, column);
  QFETCH(QVariant, expected);
  TestDatabase database;
  // The result is not checked, since some of these workbooks are refused at a later row (see
  // refusesCellsNoColumnCanHold). The persons compared here are stored before that point.
  importFixture(fixture);
  compareStored(stored(column, key), expected);
}

// What no column can hold is refused with its row and column; the rows before it are stored.
void PersonImportTest::refusesCellsNoColumnCanHold_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("sheetRow");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("reason");
  QTest::addColumn<int>("imported");
  // Position 4 is E (出生年月). A time of day is refused where a date must go, though the same value
  // is kept as text in 备注 by storesWhatEachWriterMeant.
  QTest::newRow("time of day under a date format in a date column")
      << "time-serial-excel.xlsx" << 3 << 4 << "“10:10:10”不是日期" << 1;
  QTest::newRow("openpyxl time of day in a date column")
      << "formulas-times-openpyxl.xlsx" << 4 << 4 << "“10:10:10”不是日期" << 2;
  // Position 1 is B (人员姓名). The _x0000_ escape gives U+0000, which no text column can hold.
  QTest::newRow("NUL written as _x0000_")
      << "control-character-excel.xlsx" << 3 << 1 << "文字中有控制字符U+0000，无法保存" << 1;
}

void PersonImportTest::refusesCellsNoColumnCanHold() {
  QFETCH(QString, fixture);
  QFETCH(int, sheetRow);
  QFETCH(int, position);
  QFETCH(QString, reason);
  QFETCH(int, imported);
  TestDatabase database;
  const ImportResult result = importFixture(fixture);
  QVERIFY(result.refusal);
  QCOMPARE(result.refusal->reason, reason);
  QCOMPARE(result.refusal->sheetRow, sheetRow);
  QCOMPARE(result.refusal->position, position);
  QCOMPARE(result.imported, imported);
  QCOMPARE(database.count(QStringLiteral("t_person")), imported);
}

// Texts made in the test: longer than a cell holds, or with control characters, in a .csv and
// an .xlsx. Person 1 is stored, person 2 refused.
void PersonImportTest::refusesWhatAWorkbookCannotMakeTheRegisterHold_data() {
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QByteArray>("content");  // a .csv, or an .xlsx's inline-text sheet data
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("reason");
  const QString tooLong = QStringLiteral("文字超过32767个字符，一个单元格容纳不下");
  QTest::newRow(".csv name of 32,768 characters")
      << "人员.csv"
      << personsCsv(3,
                    [](int key, QStringList& cells) {
                      // Person 1's name of 32,767 characters fits. Person 2's 32,768 characters
                      // are refused on sheet row 3, at position 1 (B).
                      cells[1] = QString(key == 1 ? 32767 : 32768, u'名');
                    })
      << 1 << tooLong;
  QTest::newRow(".csv control character in a remark")
      << "人员.csv"
      << personsCsv(3,
                    [](int key, QStringList& cells) {
                      // Person 2's remark holds U+0001; position 19 is T.
                      if (key == 2) cells[19] = QStringLiteral("备\x01注");
                    })
      << 19 << QStringLiteral("文字中有控制字符U+0001，无法保存");
  // Builds the sheet data: a header of twenty inline texts, A1 to T1; person 1 on row 2 with a
  // 32,767-character text in B that fits; and person 2 on row 3 with `longText` in F, position 5.
  const auto sheet = [](const QByteArray& longText) -> QByteArray {
    QByteArray header;
    for (int column = 0; column < 20; ++column)
      header += "<c r=\"" + QByteArray(1, char('A' + column)) +
                "1\" t=\"inlineStr\"><is><t>h</t></is></c>";
    return "<row r=\"1\">" + header +
           "</row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>" +
           QByteArray(32767, 'a') +
           "</t></is></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"F3\" "
           "t=\"inlineStr\"><is><t>" +
           longText + "</t></is></c></row>";
  };
  QTest::newRow(".xlsx text of 5 million characters")
      << "人员.xlsx" << sheet(QByteArray(5'000'000, 'a')) << 5 << tooLong;
  // Each _x0041_ escape gives one character, so 32,768 of them make one character more than a cell
  // holds.
  QTest::newRow(".xlsx text of 32,768 escapes")
      << "人员.xlsx" << sheet(QByteArray("_x0041_").repeated(32768)) << 5 << tooLong;
}

void PersonImportTest::refusesWhatAWorkbookCannotMakeTheRegisterHold() {
  QFETCH(QString, fileName);
  QFETCH(QByteArray, content);
  QFETCH(int, position);
  QFETCH(QString, reason);
  TestDatabase database;
  QTemporaryDir dir;
  const QString path = dir.filePath(fileName);
  if (fileName.endsWith(QLatin1String(".xlsx"))) {
    // For an .xlsx, HostileXlsx::write wraps a workbook around the sheet data; a .csv is written
    // as it is.
    QVERIFY(HostileXlsx::write(path, content));
  } else {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // Drops this copy of the large bytes before the import runs.
  content.clear();
  const ImportResult result = PersonImporter::importFile(database.db(), path);
  QVERIFY(result.refusal);
  QCOMPARE(result.refusal->reason, reason);
  QCOMPARE(result.refusal->sheetRow, 3);
  QCOMPARE(result.refusal->position, position);
  // Only person 1 is stored.
  QCOMPARE(keys(), QList<qint64>{1});
}

// A few kilobytes of zip asking for gigabytes: refused with the bound, nothing written.
void PersonImportTest::refusesWorkbooksPastTheBounds_data() {
  QTest::addColumn<QByteArray>("sharedStrings");
  QTest::addColumn<QString>("message");
  // (1 << 23) + 1 = 8,388,609 empty <si/> entries, one past the 8,388,608 the message names.
  QTest::newRow("8,388,609 empty shared strings")
      << QByteArray("<si/>").repeated((1 << 23) + 1)
      << "工作簿人员.xlsx超出导入的上限：共享文字多于8,388,608条，没有导入任何数据。";
  // 2,049 texts of 32,767 characters total 67,139,583, past 67,108,864; 2,048 of them would total
  // 67,106,816 and stay within it.
  QTest::newRow("67,108,865 characters of shared strings")
      << QByteArray("<si><t>" + QByteArray(32767, 'a') + "</t></si>").repeated(2049)
      << "工作簿人员.xlsx超出导入的上限：共享文字合计多于67,108,864个字符，没有导入任何数据。";
}

void PersonImportTest::refusesWorkbooksPastTheBounds() {
  QFETCH(QByteArray, sharedStrings);
  QFETCH(QString, message);
  TestDatabase database;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("人员.xlsx"));
  // Three persons in the sheet, with the oversized shared-string part beside them.
  QVERIFY(HostileXlsx::write(path, HostileXlsx::personRows(3, false, false), sharedStrings));
  // The large buffer is released before importing.
  sharedStrings.clear();
  try {
    PersonImporter::importFile(database.db(), path);
    QFAIL("imported without complaint");
  } catch (const ImportError& error) {
    QCOMPARE(error.message(), message);
  }
  QCOMPARE(database.count(QStringLiteral("t_person")), 0);
}

// Rows in descending order, each with a value in the last column: stored in the sheet's order
// from the sheet read again, holding no more than the twenty columns of each row.
void PersonImportTest::rowsOutOfOrderWithFarColumnsAreStored() {
  TestDatabase database;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("人员.xlsx"));
  QVERIFY(HostileXlsx::write(path, HostileXlsx::personRows(3000, true, true)));
  const ImportResult result = PersonImporter::importFile(database.db(), path);
  QVERIFY(!result.refusal);
  QCOMPARE(result.imported, 3000);
  // Person 2999's name matches its key, so the rows were put back in order without being shifted.
  QCOMPARE(stored(QStringLiteral("人员姓名"), 2999).toString(), QStringLiteral("张2999"));
}

// Runs the tests without a GUI application object; the .moc include supplies the Q_OBJECT code for
// this class, which is declared in a .cpp.
QTEST_GUILESS_MAIN(PersonImportTest)
#include "tst_person_import.moc"
