#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

#include "import/BiffWorkbook.h"
#include "import/Fixtures.h"
#include "import/WorkbookError.h"
#include "import/WorkbookReader.h"

namespace {

Sheet personSheet(const QString& fixture) {
  const BiffWorkbook workbook = WorkbookReader::read(Fixtures::bytes(fixture));
  const int index = workbook.findSheet(QStringLiteral("T_PERSON"));
  if (index < 0) qFatal("no T_PERSON in %s", qPrintable(fixture));
  return workbook.readSheet(index);
}

// Every way a reader may end on bad input: a value or a WorkbookError, nothing else.
void readAnything(const QByteArray& bytes) {
  try {
    const BiffWorkbook workbook = WorkbookReader::read(bytes);
    for (int i = 0; i < workbook.sheetNames().size(); ++i) workbook.readSheet(i);
  } catch (const WorkbookError&) {
  }
}

}  // namespace

class WorkbookReaderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void findsTheSheetWhateverItsLetterCase_data();
  void findsTheSheetWhateverItsLetterCase();
  void readsCellsByPositionAsText_data();
  void readsCellsByPositionAsText();
  void emptyCellsHaveNoValue_data();
  void emptyCellsHaveNoValue();
  void zeroLengthTextsAreTexts();
  void readsLargeSharedStringTables();
  void refusesWhatIsNotAWorkbook_data();
  void refusesWhatIsNotAWorkbook();
  void survivesDamagedFiles();
};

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
  QCOMPARE(workbook.sheetNames(), sheets);
  QCOMPARE(workbook.findSheet(QStringLiteral("T_PERSON")), index);
}

void WorkbookReaderTest::readsCellsByPositionAsText_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  const int text = int(SheetCell::Kind::Text), number = int(SheetCell::Kind::Number),
            date = int(SheetCell::Kind::Date);
  for (const char* fixture : {"persons-writeexcel.xls", "persons-libreoffice.xls"}) {
    auto row = [&](const char* name, int r, int c, int kind, const char* value) {
      QTest::addRow("%s %s", fixture, name)
          << fixture << r << c << kind << QString::fromUtf8(value);
    };
    row("header", 0, 17, text, "证件号码");
    row("quote kept", 1, 1, text, "O'Brien");
    row("whole number", 1, 3, number, "35");
    row("date cell", 1, 4, date, "1970-5-3");
    row("large number in full", 1, 14, number, "13800000000");
    row("number in a text column", 1, 12, number, "100080");
    row("two lines", 1, 19, text, "第一行\n第二行");
    row("date text stays text", 3, 4, text, "2001-2-3");
    row("fraction", 3, 13, number, "0.1");
    row("date at month end", 3, 15, date, "2006-1-31");
  }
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
  QCOMPARE(sheet.columnCount, 20);
  QCOMPARE(sheet.rows.size(), 4);
  QCOMPARE(sheet.rows.at(row).index, row);
  const SheetCell cell = sheet.rows.at(row).cell(column);
  QCOMPARE(cell.text, text);
  QCOMPARE(int(cell.kind), kind);
  if (cell.kind == SheetCell::Kind::Date)
    QCOMPARE(cell.date, QDate::fromString(text, QStringLiteral("yyyy-M-d")));
}

void WorkbookReaderTest::emptyCellsHaveNoValue_data() {
  QTest::addColumn<QString>("fixture");
  QTest::newRow("writeexcel") << "persons-writeexcel.xls";
  QTest::newRow("libreoffice") << "persons-libreoffice.xls";
}

void WorkbookReaderTest::emptyCellsHaveNoValue() {
  QFETCH(QString, fixture);
  const SheetRow row = personSheet(fixture).rows.at(2);
  QCOMPARE(row.cell(1).text, QStringLiteral("张三"));
  for (int column : {2, 4, 5, 7, 15, 17, 19, 25}) {
    QVERIFY2(row.cell(column).isEmpty(), qPrintable(QString::number(column)));
    QVERIFY(row.cell(column).text.isEmpty());
  }
}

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
  QCOMPARE(sheet.rows.size(), 301);
  for (int i = 1; i <= 300; ++i) {
    const SheetRow& row = sheet.rows.at(i);
    QCOMPARE(row.cell(0).text, QString::number(1000 + i));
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
  QTest::newRow("header only") << Fixtures::bytes("persons-writeexcel.xls").left(512) << damaged;
  QTest::newRow("cut in half") << Fixtures::bytes("many-writeexcel.xls").left(50000) << damaged;
  QTest::newRow("libreoffice cut")
      << Fixtures::bytes("persons-libreoffice.xls").chopped(1024) << damaged;
}

void WorkbookReaderTest::refusesWhatIsNotAWorkbook() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, reason);
  try {
    const BiffWorkbook workbook = WorkbookReader::read(bytes);
    for (int i = 0; i < workbook.sheetNames().size(); ++i) workbook.readSheet(i);
    QFAIL("read without complaint");
  } catch (const WorkbookError& error) {
    QCOMPARE(int(error.reason()), reason);
  }
}

// Truncations and random damage of every fixture, plus the saved fuzzing corpus: the reader
// must refuse or read, never crash or hang (the sanitizer build finds what this misses).
void WorkbookReaderTest::survivesDamagedFiles() {
  QRandomGenerator random(20061208);
  const QDir fixtures(Fixtures::path(QString()));
  int cases = 0;
  for (const QString& name : fixtures.entryList({QStringLiteral("*.xls")}, QDir::Files)) {
    const QByteArray original = Fixtures::bytes(name);
    const int step = std::max<qsizetype>(1, original.size() / 300);
    for (qsizetype length = 0; length < original.size(); length += step, ++cases)
      readAnything(original.left(length));
    const int rounds = original.size() > 50000 ? 20 : 300;
    for (int round = 0; round < rounds; ++round, ++cases) {
      QByteArray damaged = original;
      const int changes = 1 + random.bounded(8);
      for (int i = 0; i < changes; ++i)
        damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
      readAnything(damaged);
    }
  }
  const QDir corpus(Fixtures::path(QStringLiteral("fuzz-corpus")));
  for (const QString& name : corpus.entryList(QDir::Files)) {
    QFile file(corpus.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    readAnything(file.readAll());
    ++cases;
  }
  QVERIFY(cases > 1000);
}

QTEST_GUILESS_MAIN(WorkbookReaderTest)
#include "tst_workbook_reader.moc"
