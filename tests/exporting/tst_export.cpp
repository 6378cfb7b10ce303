/*
 * Checks the person register's exports to .xlsx and .csv: PersonExport, LinesExport, ListExport,
 * the person list and query windows, and the command-line export. Files are checked three ways:
 * read back through readWorkbook's independent reader, compared byte for byte, or imported again
 * through PersonImporter and compared with the register. Helpers fill a TestDatabase with three
 * edge-case persons or thousands of generated ones, and turn a PersonQueryBuilder condition into
 * the keys it selects, so an export's keys can be compared with the query's. Windows open through
 * WindowRegistry, and each case swaps in its own file chooser; cleanup resets it and closes all
 * windows. The audit log's export lines are checked to be written once for each finished export
 * and never for stopped or failed ones.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "WorkbookReading.h"
#include "cli/CliRunner.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DateText.h"
#include "data/KeysetTableModel.h"
#include "data/NameGrams.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "exporting/CsvTableWriter.h"
#include "exporting/ExportDialogs.h"
#include "exporting/LinesExport.h"
#include "exporting/ListExport.h"
#include "exporting/PersonExport.h"
#include "import/PersonImporter.h"
#include "persons/FrmPersonManage.h"
#include "persons/PersonsWindows.h"
#include "query/FrmBookQuery.h"
#include "query/PersonQueryBuilder.h"
#include "query/QueryWindows.h"
#include "shell/Messages.h"
#include "shell/WindowRegistry.h"
#include "support/Patience.h"
#include "support/SmallDisk.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"
#include "support/WidgetFinder.h"

// Registered so PersonCriteria can be a column of QTest's data tables.
Q_DECLARE_METATYPE(PersonCriteria)

namespace {

// The twenty columns in the table's order; insert binds in this order, and the header and
// round-trip checks walk it.
const QString kColumns = QStringLiteral(
    "编号, 人员姓名, 人员性别, 人员年龄, 出生年月, 前工作单位, 人员职称, 下岗时间, 下岗原因, "
    "所在城市, 所在区, 详细地址, 邮政编码, 家庭电话, 手机, 登记时间, 证件类型, 证件号码, "
    "是否办理, 备注");

// Values are bound by position, so each list must hold twenty values in kColumns' order.
void insert(const QSqlDatabase& db, const QVariantList& values) {
  Sql::exec(
      db,
      QStringLiteral("insert into t_person(") + kColumns +
          QStringLiteral(") values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      values);
}

// Null values that still carry a type, text or date, for the fields a row leaves empty.
const QVariant kNullText = QVariant(QMetaType(QMetaType::QString));
const QVariant kNullDate = QVariant(QMetaType(QMetaType::QDate));

// Three persons: one with every field (an 18-digit identity number, a postcode with a leading
// zero, remarks with quotes, a comma and a line break), one with nothing but a name, and one
// born before the first date a workbook can hold.
void fill(const QSqlDatabase& db) {
  // Every field set, with the identity number and the leading-zero postcode kept as texts.
  insert(db, {1,
              "张三",
              "男",
              "40",
              QDate(1966, 12, 1),
              "第一机床厂",
              "工程师",
              QDate(2005, 3, 9),
              "企业改制",
              "沈阳",
              "和平区",
              "南京北街1号",
              "010020",
              "024-23456789",
              "13912345678",
              QDate(2006, 12, 8),
              "身份证",
              "110101196612011234",
              true,
              "他说\"明天再来\", 带上证件\n第二行"});
  // Only the key, the name and the issue flag are set; every other field is Null.
  insert(db, {2,         "O'Brien", kNullText, kNullText, kNullDate, kNullText, kNullText,
              kNullDate, kNullText, kNullText, kNullText, kNullText, kNullText, kNullText,
              kNullText, kNullDate, kNullText, kNullText, false,     kNullText});
  // A key beyond the 32-bit range, empty texts rather than Nulls, and dates at both ends a
  // workbook can or cannot hold.
  insert(db, {Q_INT64_C(1234567890123),
              "李四",
              "女",
              "",
              QDate(1899, 12, 31),
              "",
              "",
              QDate(1900, 1, 1),
              "",
              "",
              "",
              "",
              "",
              "",
              "",
              QDate(9999, 12, 31),
              "军官证",
              "000123",
              false,
              "=1+1"});
}

// A PostgreSQL database is named by its display URL, any other by its file path, matching what
// --database takes.
QString databaseArgument(const TestDatabase& database) {
  return database.location().engine == DatabaseLocation::Engine::Postgres
             ? database.location().display()
             : database.location().path;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty bytes.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
  // Hidden and system entries are counted too, so a leftover temporary file shows up.
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// The 编号 of each row of an exported .csv whose rows hold no line breaks.
QList<qint64> csvKeys(const QString& path) {
  QList<qint64> keys;
  const QList<QByteArray> lines = readAll(path).split('\n');
  // The header line is skipped, and so is the empty piece after the last line feed; each key is
  // the text before the first comma, e.g. "12,人员11,..." gives 12.
  for (qsizetype i = 1; i < lines.size(); ++i)
    if (!lines.at(i).isEmpty()) keys << lines.at(i).split(',').constFirst().toLongLong();
  return keys;
}

QList<qint64> keysWhere(const QSqlDatabase& db, const PersonQueryBuilder::Condition& condition) {
  QList<qint64> keys;
  // The same select the query window runs for the condition, with no WHERE when the condition is
  // empty, ordered by key to match the export's order.
  QSqlQuery query =
      Sql::exec(db,
                QStringLiteral("select 编号 from t_person") +
                    (condition.where.isEmpty() ? QString() : " where " + condition.where) +
                    QStringLiteral(" order by 编号"),
                condition.values);
  while (query.next()) keys << query.value(0).toLongLong();
  return keys;
}

// Many persons in one transaction, far more than a grid keeps: names 人员0, 人员1, ..., every
// third one a 工程师, every other one issued.
void addPersons(const QSqlDatabase& db, int n) {
  // One transaction holds all the inserts, so nothing is kept unless commit is reached.
  Transaction transaction(db);
  QSqlQuery query = Sql::prepare(
      db, QStringLiteral("insert into t_person(人员姓名, 人员职称, 是否办理, 登记时间, 证件号码, "
                         "备注) values(?, ?, ?, ?, ?, ?)"));
  // For each i: title 工程师 when i is a multiple of 3, issued when i is even, registered 2006-01-01
  // plus i mod 400 days (i = 401 gives 2006-01-02), and the identity number ends in i padded to
  // eight digits (i = 5 ends in 00000005).
  for (int i = 0; i < n; ++i)
    Sql::run(query, {QStringLiteral("人员%1").arg(i),
                     i % 3 == 0 ? QStringLiteral("工程师") : QStringLiteral("工人"), i % 2 == 0,
                     QDate(2006, 1, 1).addDays(i % 400),
                     QStringLiteral("2101021970%1").arg(i, 8, 10, QLatin1Char('0')),
                     QStringLiteral("备注%1，共%2字").arg(i).arg(i * 7)});
  transaction.commit();
}

// The log's export lines as "account|key|details", oldest first.
QStringList exportLines(const QSqlDatabase& db) {
  QStringList result;
  // Ordered by the log's own key, so lines come out in the order they were written.
  QSqlQuery query = Sql::exec(
      db, QStringLiteral("SELECT 账号, 记录, 内容 FROM t_log WHERE 操作 = ? ORDER BY 编号"),
      {AuditLog::kExported});
  while (query.next())
    result << QStringList{query.value(0).toString(), query.value(1).toString(),
                          query.value(2).toString()}
                  .join(QLatin1Char('|'));
  return result;
}

// The account signed in for one test.
struct SignedIn {
  // Sets the session's account for the test's scope; the destructor clears it so later cases run
  // with no account.
  explicit SignedIn(const QString& account) { Session::setAccount(account); }
  ~SignedIn() { Session::setAccount({}); }
};

// Gives the owner back read, write and enter rights when destroyed, so the temporary folder can be
// removed after a case took its write right away; an empty folder means nothing was changed.
struct WritableAgain {
  QString folder;
  ~WritableAgain() {
    if (!folder.isEmpty())
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void xlsxIsAnImportWorkbook();
  void csvIsWhatExcelOpens();
  void registerComesBackFromItsWorkbook();
  void textsComeBackAsTheyWere_data();
  void textsComeBackAsTheyWere();
  void csvFieldsQuotedWhereAReaderWouldChangeThem_data();
  void csvFieldsQuotedWhereAReaderWouldChangeThem();
  void csvTextsComeBackAsTheyWere_data();
  void csvTextsComeBackAsTheyWere();
  void exportedWorkbookImportsWithAProgressTotal();
  void linesGoOutAsNumbersAndTexts();
  void stoppedExportKeepsTheEarlierFile_data();
  void stoppedExportKeepsTheEarlierFile();
  void cliSelectsWhatTheQueryWindowSelects_data();
  void cliSelectsWhatTheQueryWindowSelects();
  void windowExportsTheWholeResult_data();
  void windowExportsTheWholeResult();
  void failedWriteLeavesNoFile_data();
  void failedWriteLeavesNoFile();
  void queryWindowExportsTheColumnsTheGridShows();
  void everyExportIsLoggedOnce_data();
  void everyExportIsLoggedOnce();
  void stoppedExportIsNotLogged_data();
  void stoppedExportIsNotLogged();

 private:
  QTemporaryDir dir_;
};

void ExportTest::initTestCase() {
  QVERIFY(dir_.isValid());
  // Registered once for all cases, so WindowRegistry::show can open these windows by class name.
  registerPersonsWindows();
  registerQueryWindows();
}

void ExportTest::cleanup() {
  // Resets the chooser and closes every window, so no case inherits another's chooser or open
  // windows.
  ExportDialogs::setFileChooser({});
  WindowRegistry::closeAll();
  settle();
}

// Read back by an independent reader: one sheet T_PERSON, the twenty headings in the table's
// order, texts as text cells (an 18-digit number and a leading zero kept), dates as date cells,
// Null as empty cells.
void ExportTest::xlsxIsAnImportWorkbook() {
  TestDatabase database;
  fill(database.db());
  const QString path = dir_.filePath(QStringLiteral("人员.xlsx"));
  // The writer returns the number of rows it wrote.
  QCOMPARE(PersonExport::write(database.db(), path), std::optional<qint64>(3));
  const QJsonObject book = readWorkbook(path);
  if (book.isEmpty()) QSKIP("needs python3 and python3-openpyxl");
  QCOMPARE(book.value("sheets").toArray(), QJsonArray({"T_PERSON"}));
  const QJsonArray rows = book.value("rows").toArray();
  // One heading row and three persons.
  QCOMPARE(rows.size(), 4);

  QJsonArray header;
  for (const QString& column : kColumns.split(QStringLiteral(", ")))
    header.append(QJsonArray({"s", column}));
  QCOMPARE(rows.at(0).toArray(), header);
  // The reader gives each cell as a type tag and a value: s for text, d for date, n for number, e
  // for empty.
  const auto s = [](const char* text) { return QJsonArray({"s", QString::fromUtf8(text)}); };
  const auto d = [](const char* iso) { return QJsonArray({"d", iso}); };
  const auto n = [](double value) { return QJsonArray({"n", value}); };
  const QJsonArray e = {"e", QJsonValue()};
  QCOMPARE(rows.at(1).toArray(), QJsonArray({n(1),
                                             s("张三"),
                                             s("男"),
                                             s("40"),
                                             d("1966-12-01"),
                                             s("第一机床厂"),
                                             s("工程师"),
                                             d("2005-03-09"),
                                             s("企业改制"),
                                             s("沈阳"),
                                             s("和平区"),
                                             s("南京北街1号"),
                                             s("010020"),
                                             s("024-23456789"),
                                             s("13912345678"),
                                             d("2006-12-08"),
                                             s("身份证"),
                                             s("110101196612011234"),
                                             s("是"),
                                             s("他说\"明天再来\", 带上证件\n第二行")}));
  // Key and name, then sixteen empty cells for columns 2 to 17, then the issue flag; the Null
  // remark after it adds no cell, so the row has 19 entries.
  QJsonArray second = {n(2), s("O'Brien")};
  for (int i = 2; i < 18; ++i) second.append(e);
  second.append(s("否"));
  QCOMPARE(rows.at(2).toArray(), second);
  // Empty texts come out as empty cells like Nulls, 1899-12-31 as a text since it lies before the
  // first date a workbook holds, 9999-12-31 still as a date, and the formula-like remark as a
  // plain text cell.
  QCOMPARE(rows.at(3).toArray(), QJsonArray({n(1234567890123),
                                             s("李四"),
                                             s("女"),
                                             e,
                                             s("1899-12-31"),
                                             e,
                                             e,
                                             d("1900-01-01"),
                                             e,
                                             e,
                                             e,
                                             e,
                                             e,
                                             e,
                                             e,
                                             d("9999-12-31"),
                                             s("军官证"),
                                             s("000123"),
                                             s("否"),
                                             s("=1+1")}));
}

void ExportTest::csvIsWhatExcelOpens() {
  TestDatabase database;
  fill(database.db());
  const QString path = dir_.filePath(QStringLiteral("人员.csv"));
  QCOMPARE(PersonExport::write(database.db(), path), std::optional<qint64>(3));
  // A byte order mark, headings without spaces, CRLF between records, dates without leading zeros
  // (1966-12-1), a quoted remark with doubled quotes and its inner line feed kept, and an
  // apostrophe before the formula-like remark.
  const QByteArray expected =
      "\xEF\xBB\xBF" + kColumns.toUtf8().replace(", ", ",") + "\r\n" +
      QStringLiteral(
          "1,张三,男,40,1966-12-1,第一机床厂,工程师,2005-3-9,企业改制,沈阳,和平区,"
          "南京北街1号,010020,024-23456789,13912345678,2006-12-8,身份证,"
          "110101196612011234,是,\"他说\"\"明天再来\"\", 带上证件\n第二行\"\r\n"
          "2,O'Brien,,,,,,,,,,,,,,,,,否,\r\n"
          "1234567890123,李四,女,,1899-12-31,,,1900-1-1,,,,,,,,9999-12-31,军官证,"
          "000123,否,'=1+1\r\n")
          .toUtf8();
  QCOMPARE(readAll(path), expected);
}

// Exported and imported into the emptied register, every person comes back with the same
// values. Two things the import decides are set aside: it stores an empty text for an empty
// cell, and it registers persons as not yet issued.
void ExportTest::registerComesBackFromItsWorkbook() {
  TestDatabase database;
  fill(database.db());
  // Each row is made comparable across the round trip: the key as an integer, the three date
  // columns through DateText::fromColumn, other Nulls as empty texts, and the issue flag left out.
  const auto snapshot = [&] {
    QList<QVariantList> rows;
    QSqlQuery query = Sql::exec(
        database.db(), QStringLiteral("select ") + kColumns + " from t_person order by 编号");
    while (query.next()) {
      QVariantList row;
      for (int i = 0; i < 20; ++i) {
        if (i == 18) continue;  // 是否办理
        QVariant value = query.value(i);
        if (i == 0)
          value = value.toLongLong();
        else if (i == 4 || i == 7 || i == 15)
          value = DateText::fromColumn(value);
        else
          value = value.isNull() ? QString() : value.toString();
        row << value;
      }
      rows << row;
    }
    return rows;
  };
  const QList<QVariantList> before = snapshot();
  const QString path = dir_.filePath(QStringLiteral("往返.xlsx"));
  QCOMPARE(PersonExport::write(database.db(), path), std::optional<qint64>(before.size()));
  // The register is emptied so the import meets no existing key.
  Sql::exec(database.db(), QStringLiteral("delete from t_person"));
  const ImportResult imported = PersonImporter::importFile(database.db(), path);
  // On a refusal its text becomes the failure message.
  QVERIFY2(!imported.refusal, qPrintable(imported.refusal ? imported.refusal->text() : QString()));
  QCOMPARE(imported.imported, before.size());
  const QList<QVariantList> after = snapshot();
  QCOMPARE(after.size(), before.size());
  for (qsizetype i = 0; i < before.size(); ++i) QCOMPARE(after[i], before[i]);
}

void ExportTest::textsComeBackAsTheyWere_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("plainXml");  // held by XML as it is, so any reader sees it
  QTest::newRow("outer spaces") << QStringLiteral("  前后有空格 ") << true;
  QTest::newRow("line breaks") << QStringLiteral("\n第一行\n第二行\n") << true;
  QTest::newRow("markup") << QStringLiteral("<b>&amp;</b> \"A\" & 'B' > C") << true;
  QTest::newRow("beyond the basic plane") << QStringLiteral("𠮷野家 😀") << true;
  QTest::newRow("carriage return") << QStringLiteral("一\r\n二\r三") << false;
  // Other control characters are refused at import (and so never stored by it).
  QTest::newRow("tab, CR and LF") << QStringLiteral("a\tb\rc\n") << false;
  QTest::newRow("looks like an escape") << QStringLiteral("_x0041_ _x00_ _X0041_") << false;
  QTest::newRow("almost an escape") << QStringLiteral("_x+041_ _x 41 _ _x0x41_") << true;
  // What a spreadsheet would compute stays a text cell, without the .csv's apostrophe.
  QTest::newRow("formula") << QStringLiteral("=1+1") << true;
  QTest::newRow("link") << QStringLiteral("=HYPERLINK(\"http://x\",\"点我\")") << true;
  QTest::newRow("plus") << QStringLiteral("+1") << true;
  QTest::newRow("minus") << QStringLiteral("-1") << true;
  QTest::newRow("at") << QStringLiteral("@SUM(A1)") << true;
  QTest::newRow("apostrophe") << QStringLiteral("'=1") << true;
  QTest::newRow("tab first") << QStringLiteral("\t=1") << false;
}

// A text leaves in a text cell and comes back, through the import, exactly as it was: XML's
// specials, outer spaces, carriage returns and characters XML cannot hold included.
void ExportTest::textsComeBackAsTheyWere() {
  QFETCH(QString, text);
  QFETCH(bool, plainXml);
  TestDatabase database;
  // The same text in the name and remark columns.
  insert(database.db(),
         {7,         text,      kNullText, kNullText, kNullDate, kNullText, kNullText,
          kNullDate, kNullText, kNullText, kNullText, kNullText, kNullText, kNullText,
          kNullText, kNullDate, kNullText, kNullText, false,     text});
  const QString path = dir_.filePath(QStringLiteral("文字.xlsx"));
  QCOMPARE(PersonExport::write(database.db(), path), std::optional<qint64>(1));
  Sql::exec(database.db(), QStringLiteral("delete from t_person"));
  const ImportResult imported = PersonImporter::importFile(database.db(), path);
  QVERIFY2(!imported.refusal, qPrintable(imported.refusal ? imported.refusal->text() : QString()));
  QCOMPARE(Sql::scalar(database.db(), QStringLiteral("select 备注 from t_person")).toString(),
           text);
  // Rows whose text XML cannot hold literally are checked only through the import.
  if (!plainXml) return;
  const QJsonObject book = readWorkbook(path);
  if (book.isEmpty()) QSKIP("needs python3 and python3-openpyxl");
  const QJsonArray row = book.value("rows").toArray().at(1).toArray();
  // Column 19 is the remark, 备注.
  QCOMPARE(row.at(19).toArray(), QJsonArray({"s", text}));
}

// One thing each that makes a field need its quotes, alone and at either end of a text.
void ExportTest::csvFieldsQuotedWhereAReaderWouldChangeThem_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("field");
  QTest::newRow("plain") << QStringLiteral("第一行") << QByteArray("第一行");
  QTest::newRow("inner space") << QStringLiteral("a b") << QByteArray("a b");
  QTest::newRow("comma alone") << QStringLiteral(",") << QByteArray("\",\"");
  QTest::newRow("comma inside") << QStringLiteral("a,b") << QByteArray("\"a,b\"");
  QTest::newRow("quote alone") << QStringLiteral("\"") << QByteArray("\"\"\"\"");
  QTest::newRow("quote inside") << QStringLiteral("a\"b") << QByteArray("\"a\"\"b\"");
  QTest::newRow("line feed alone") << QStringLiteral("\n") << QByteArray("\"\n\"");
  QTest::newRow("line feed inside")
      << QStringLiteral("第一行\n第二行") << QByteArray("\"第一行\n第二行\"");
  // A lone carriage return or tab gets the apostrophe and then quotes, the same as a text that
  // begins with one.
  QTest::newRow("carriage return alone") << QStringLiteral("\r") << QByteArray("\"'\r\"");
  // A carriage return that is not first is only quoted.
  QTest::newRow("carriage return at the end") << QStringLiteral("a\r") << QByteArray("\"a\r\"");
  QTest::newRow("tab alone") << QStringLiteral("\t") << QByteArray("\"'\t\"");
  QTest::newRow("space alone") << QStringLiteral(" ") << QByteArray("\" \"");
  QTest::newRow("leading space") << QStringLiteral(" a") << QByteArray("\" a\"");
  QTest::newRow("trailing space") << QStringLiteral("a ") << QByteArray("\"a \"");
  // Texts a spreadsheet would compute go out after an apostrophe, as do those that begin with
  // one; the same characters elsewhere in a text change nothing.
  QTest::newRow("formula") << QStringLiteral("=1+1") << QByteArray("'=1+1");
  QTest::newRow("plus") << QStringLiteral("+1") << QByteArray("'+1");
  QTest::newRow("minus") << QStringLiteral("-1") << QByteArray("'-1");
  QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QByteArray("'@SUM(A1)");
  QTest::newRow("tab first") << QStringLiteral("\t=1") << QByteArray("\"'\t=1\"");
  QTest::newRow("carriage return first") << QStringLiteral("\r=1") << QByteArray("\"'\r=1\"");
  QTest::newRow("apostrophe first") << QStringLiteral("'a") << QByteArray("''a");
  QTest::newRow("formula with a comma")
      << QStringLiteral("=HYPERLINK(\"http://x\",\"点我\")")
      << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"点我\"\")\"");
  QTest::newRow("signs inside") << QStringLiteral("a=b+c-d@e'f") << QByteArray("a=b+c-d@e'f");
  QTest::newRow("space before a sign") << QStringLiteral(" =1") << QByteArray("\" =1\"");
}

void ExportTest::csvFieldsQuotedWhereAReaderWouldChangeThem() {
  QFETCH(QString, text);
  QFETCH(QByteArray, field);
  // Checks one field's bytes directly, without writing a file.
  QCOMPARE(CsvTableWriter::field(TableCell::ofText(text)), field);
}

void ExportTest::csvTextsComeBackAsTheyWere_data() {
  QTest::addColumn<QString>("text");
  for (const char* text :
       {",", "\"", "\n", "\r", "\r\n", "\t", " ", " a", "a ", "第一行\n第二行", "\"引号\"开头",
        "a,\"b\"\r\nc ",
        // What a spreadsheet would compute, and texts that begin with the apostrophe put
        // before them, or look as if they carried one.
        "=1+1", "+1", "-1", "@A1", "=HYPERLINK(\"http://x\",\"点我\")", "\t=1", "\r=1", "=", "-",
        "'", "''", "'=1", "''=1", "'a", "a'", "O'Brien", "'+'", "-'"})
    QTest::newRow(QByteArray(text).toPercentEncoding().constData()) << QString::fromUtf8(text);
}

// A text leaves in a .csv field and comes back, through the import, exactly as it was, in a
// column of its own (人员姓名) and in the last one (备注).
void ExportTest::csvTextsComeBackAsTheyWere() {
  QFETCH(QString, text);
  TestDatabase database;
  insert(database.db(),
         {7,         text,      kNullText, kNullText, kNullDate, kNullText, kNullText,
          kNullDate, kNullText, kNullText, kNullText, kNullText, kNullText, kNullText,
          kNullText, kNullDate, kNullText, kNullText, false,     text});
  // A second record after the first shows the text's quoting neither swallowed the next record nor
  // split its own.
  insert(database.db(), {8,         QStringLiteral("下一行"),
                         kNullText, kNullText,
                         kNullDate, kNullText,
                         kNullText, kNullDate,
                         kNullText, kNullText,
                         kNullText, kNullText,
                         kNullText, kNullText,
                         kNullText, kNullDate,
                         kNullText, kNullText,
                         false,     QStringLiteral("末")});
  const QString path = dir_.filePath(QStringLiteral("文字.csv"));
  QCOMPARE(PersonExport::write(database.db(), path), std::optional<qint64>(2));
  Sql::exec(database.db(), QStringLiteral("delete from t_person"));
  const ImportResult imported = PersonImporter::importFile(database.db(), path);
  QVERIFY2(!imported.refusal, qPrintable(imported.refusal ? imported.refusal->text() : QString()));
  // Two rows: the tested text ended its field exactly where it should, in the middle column and in
  // the last.
  QCOMPARE(imported.imported, 2);
  for (const char* column : {"人员姓名", "备注"})
    QCOMPARE(Sql::scalar(database.db(),
                         QStringLiteral("select %1 from t_person where 编号 = 7").arg(column))
                 .toString(),
             text);
  QCOMPARE(Sql::scalar(database.db(), QStringLiteral("select 备注 from t_person where 编号 = 8"))
               .toString(),
           QStringLiteral("末"));
}

// An exported sheet does not say how many rows it spans (its rows are written as they are
// read); imported again, its progress still moves towards a total instead of standing full.
void ExportTest::exportedWorkbookImportsWithAProgressTotal() {
  TestDatabase database;
  // Far more rows than a progress report covers, so reports come before the last row.
  addPersons(database.db(), 5000);
  const QString path = dir_.filePath(QStringLiteral("进度.xlsx"));
  QCOMPARE(PersonExport::write(database.db(), path), std::optional<qint64>(5000));
  Sql::exec(database.db(), QStringLiteral("delete from t_person"));
  QList<std::pair<int, int>> reports;
  const ImportResult imported =
      PersonImporter::importFile(database.db(), path, [&](int done, int total) {
        reports.append({done, total});
      });
  QCOMPARE(imported.imported, 5000);
  QVERIFY(!reports.isEmpty());
  // The last report is full: all 5000 of 5000.
  QCOMPARE(reports.last(), std::make_pair(5000, 5000));
  // At least one report must show a total at least 500 beyond the rows done, e.g. (1000, 5000)
  // passes and (1000, 1000) does not.
  const bool movesTowardsATotal =
      std::any_of(reports.cbegin(), reports.cend(), [](const std::pair<int, int>& report) {
        return report.first > 0 && report.second >= report.first + 500;
      });
  QVERIFY2(movesTowardsATotal, "every report had its total at the rows done");
}

// A table of lines (the statistics window's): counts as number cells, labels as texts.
void ExportTest::linesGoOutAsNumbersAndTexts() {
  // A heading line and three lines below it; 007 is a label that looks like a number.
  const QList<QStringList> lines = {{"所在区", "登记人数", "办证数"},
                                    {"和平区", "12", "3"},
                                    {"007", "1", "0"},
                                    {"合计", "13", "3"}};
  const QString csv = dir_.filePath(QStringLiteral("统计.csv"));
  // The count is the lines below the heading.
  QCOMPARE(LinesExport::write(csv, QStringLiteral("统计"), lines), std::optional<qint64>(3));
  QCOMPARE(readAll(csv), QByteArray("\xEF\xBB\xBF所在区,登记人数,办证数\r\n和平区,12,3\r\n"
                                    "007,1,0\r\n合计,13,3\r\n"));
  const QString xlsx = dir_.filePath(QStringLiteral("统计.xlsx"));
  QCOMPARE(LinesExport::write(xlsx, QStringLiteral("统计"), lines), std::optional<qint64>(3));
  const QJsonObject book = readWorkbook(xlsx);
  if (book.isEmpty()) QSKIP("needs python3 and python3-openpyxl");
  const QJsonArray rows = book.value("rows").toArray();
  // Numeric texts become number cells, labels stay text cells.
  QCOMPARE(rows.at(1).toArray(),
           QJsonArray({QJsonArray({"s", "和平区"}), QJsonArray({"n", 12}), QJsonArray({"n", 3})}));
}

void ExportTest::stoppedExportKeepsTheEarlierFile_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("xlsx") << QStringLiteral("stopped.xlsx");
  QTest::newRow("csv") << QStringLiteral("stopped.csv");
}

// Stopping from the progress dialog leaves the file of an earlier export as it was, and
// nothing beside it.
void ExportTest::stoppedExportKeepsTheEarlierFile() {
  QFETCH(QString, name);
  TestDatabase database;
  addPersons(database.db(), 3000);
  // A folder for each data row, so entries() sees only this case's files.
  const QString folder = dir_.filePath(QStringLiteral("stopped-") + QTest::currentDataTag());
  QVERIFY(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(name);
  // An earlier export of the first ten keys is the file the stopped export must leave intact.
  QCOMPARE(PersonExport::write(database.db(), path, QStringLiteral("编号 <= ?"), {10}),
           std::optional<qint64>(10));
  const QByteArray earlier = readAll(path);
  qint64 seen = 0;
  // The progress callback answers false once 1000 rows are written, which stops the export, and
  // then write returns no count.
  QCOMPARE(PersonExport::write(database.db(), path, {}, {},
                               [&](qint64 rows) {
                                 seen = rows;
                                 return rows < 1000;
                               }),
           std::nullopt);
  // The last report seen was the one at 1000 rows, so none came after the stop.
  QCOMPARE(seen, 1000);
  // Only the earlier file remains, with no temporary file beside it.
  QCOMPARE(entries(folder), QStringList{name});
  QCOMPARE(readAll(path), earlier);
}

void ExportTest::cliSelectsWhatTheQueryWindowSelects_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<PersonCriteria>("criteria");
  // Default criteria select the whole register, and the command is given no options.
  PersonCriteria all;
  QTest::newRow("whole register") << QStringList() << all;
  PersonCriteria part;
  part.name = QStringLiteral("员1");
  part.substring = true;
  QTest::newRow("part of a name") << QStringList{"--name", "员1"} << part;
  // The same search as the row above with a longer name.
  PersonCriteria grams = part;
  grams.name = QStringLiteral("人员12");
  QTest::newRow("part of a name, 3+ characters") << QStringList{"--name", "人员12"} << grams;
  PersonCriteria exact;
  exact.name = QStringLiteral("人员7");
  QTest::newRow("exact name") << QStringList{"--name", "人员7", "--exact"} << exact;
  PersonCriteria everything;
  everything.title = QStringLiteral("工程师");
  everything.issueState = QStringLiteral("否");
  everything.registeredFrom = QDate(2006, 2, 1);
  everything.registeredTo = QDate(2006, 3, 1);
  everything.substring = false;
  // The dates are written with and without leading zeros; --exact turns substring matching off.
  QTest::newRow("title, issue state, days")
      << QStringList{"--title", "工程师",   "--exact", "--issued",  "否",
                     "--from",  "2006-2-1", "--to",    "2006-03-01"}
      << everything;
}

void ExportTest::cliSelectsWhatTheQueryWindowSelects() {
  QFETCH(QStringList, options);
  QFETCH(PersonCriteria, criteria);
  TestDatabase database;
  addPersons(database.db(), 500);
  // The expected keys come from the same builder and name index the query window uses.
  const QList<qint64> expected = keysWhere(
      database.db(), PersonQueryBuilder::build(criteria, NameGrams::index(database.db())));
  // A selection of nothing would match trivially, so it is ruled out.
  QVERIFY(!expected.isEmpty());
  const QString path = dir_.filePath(QStringLiteral("cli-%1.csv").arg(QTest::currentDataTag()));
  const CliResult result =
      runCli(QStringList{"--database", databaseArgument(database), "export", path} + options);
  QCOMPARE(result.err, QString());
  QCOMPARE(result.exitCode, 0);
  QCOMPARE(result.out,
           QStringLiteral("exported %1 persons to %2\n").arg(expected.size()).arg(path));
  // The same keys in the same order.
  QCOMPARE(csvKeys(path), expected);
}

void ExportTest::windowExportsTheWholeResult_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<QString>("name");
  for (const char* window : {"FrmPersonManage", "FrmBookQuery"}) {
    QTest::addRow("%s, xlsx", window) << window << QStringLiteral("list.xlsx");
    QTest::addRow("%s, csv", window) << window << QStringLiteral("list.csv");
  }
}

// The grids hold a few pages of rows; the export writes every row of the list (the query
// window's: the last search's).
void ExportTest::windowExportsTheWholeResult() {
  QFETCH(QString, window);
  QFETCH(QString, name);
  TestDatabase database;
  addPersons(database.db(), 5000);
  // Only the query window needs a search; the person list exports everything.
  const bool query = window == QLatin1String("FrmBookQuery");
  ScriptedMessages messages;
  QWidget* shown = WindowRegistry::show(window);
  QVERIFY(shown);
  PersonCriteria criteria;
  if (query) {
    // The search the grid shows, not the controls' text changed after it.
    child<QLineEdit>(shown, QStringLiteral("txtName"))->setText(QStringLiteral("员1"));
    child<QCheckBox>(shown, QStringLiteral("chkMoHu"))->setChecked(true);
    child<QCheckBox>(shown, QStringLiteral("chkDate"))->setChecked(true);
    child<QDateEdit>(shown, QStringLiteral("startDate"))->setDate(QDate(2006, 1, 1));
    child<QDateEdit>(shown, QStringLiteral("endDate"))->setDate(QDate(2006, 12, 31));
    qobject_cast<FrmBookQuery*>(shown)->cmdFind_Click();
    // The name is changed after the search, so the export must follow the grid's search, not the
    // text box.
    child<QLineEdit>(shown, QStringLiteral("txtName"))->setText(QStringLiteral("人员2"));
    criteria.name = QStringLiteral("员1");
    criteria.substring = true;
    criteria.registeredFrom = QDate(2006, 1, 1);
    criteria.registeredTo = QDate(2006, 12, 31);
  }
  const QList<qint64> expected = keysWhere(
      database.db(), PersonQueryBuilder::build(criteria, NameGrams::index(database.db())));
  // More than two grid pages, so an export of only the rows the grid has loaded would fall short.
  QVERIFY(expected.size() > 2 * KeysetTableModel::kPageSize);

  // Commas in the tag become hyphens in the file name.
  const QString path = dir_.filePath(QTest::currentDataTag() + QStringLiteral("-") + name)
                           .replace(QLatin1Char(','), QLatin1Char('-'));
  QString suggested;
  // The chooser records the suggested name and answers with the test's path.
  ExportDialogs::setFileChooser([&](QWidget*, const QString& suggestion) {
    suggested = suggestion;
    return path;
  });
  auto* button = child<QPushButton>(shown, QStringLiteral("cmdExport"));
  QCOMPARE(button->text(), QStringLiteral("导出"));
  button->click();
  QCOMPARE(messages.texts(),
           QStringList{QStringLiteral("已导出%1条记录到%2").arg(expected.size()).arg(path)});
  QCOMPARE(messages.last().title, QStringLiteral("提示"));
  QVERIFY(!suggested.isEmpty());
  if (path.endsWith(QLatin1String(".csv"))) {
    QCOMPARE(csvKeys(path), expected);
  } else {
    // Each row's first cell holds the key as its value; row 0 is the heading.
    const QJsonArray rows = readWorkbook(path).value("rows").toArray();
    if (rows.isEmpty()) QSKIP("needs python3 and python3-openpyxl");
    QList<qint64> keys;
    for (qsizetype i = 1; i < rows.size(); ++i)
      keys << rows.at(i).toArray().at(0).toArray().at(1).toInteger();
    QCOMPARE(keys, expected);
  }
}

void ExportTest::failedWriteLeavesNoFile_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("full");  // a full disk, or a folder that cannot be written
  for (const char* way : {"window", "cli"})
    for (const char* name : {"out.xlsx", "out.csv"}) {
      QTest::addRow("%s, %s, full disk", way, name) << way << name << true;
      QTest::addRow("%s, %s, folder not writable", way, name) << way << name << false;
    }
}

// A file that cannot be written whole is not written at all, and the clerk is told why.
void ExportTest::failedWriteLeavesNoFile() {
  QFETCH(QString, way);
  QFETCH(QString, name);
  QFETCH(bool, full);
  TestDatabase database;
  // A folder for each row, with commas in the tag turned into hyphens.
  const QString folder =
      dir_.filePath(QStringLiteral("failed-%1").arg(QTest::currentDataTag()).replace(u',', u'-'));
  QVERIFY(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(name);
  // As root a folder is never unwritable: its disk is made read-only instead.
  SmallDisk disk(folder, QStringLiteral("64k"));
  // A full disk needs the small disk mounted; otherwise that row is skipped.
  if (full && !disk.mounted()) QSKIP("a full disk needs root and mount");
  // Declared after the disk, so it is destroyed first and the rights come back before the disk
  // goes away.
  WritableAgain writable;
  QString reason;
  if (full) {
    // The comment's 64 KiB is the size given to the disk above.
    addPersons(database.db(), 5000);  // far more than the 64 KiB of the disk
    reason = QStringLiteral("磁盘空间不足");
  } else {
    addPersons(database.db(), 10);
    // With the disk mounted, the disk is made read-only; otherwise the folder loses its write
    // right.
    if (disk.mounted()) {
      QVERIFY(disk.makeReadOnly());
      reason = QStringLiteral("磁盘是只读的");
    } else {
      // Read and enter only, no write; writable restores the rights when the case ends.
      QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
      writable.folder = folder;
      reason = QStringLiteral("没有写入该文件夹的权限");
    }
  }
  // The message names the path and then the reason chosen above.
  const QString message = QStringLiteral("无法写入文件%1：%2").arg(path, reason);
  if (way == QLatin1String("cli")) {
    const CliResult result = runCli(
        {QStringLiteral("--database"), databaseArgument(database), QStringLiteral("export"), path});
    // The command writes the message to standard error after "error: ", exits with 1 and writes
    // nothing to standard output.
    QCOMPARE(result.err, QStringLiteral("error: ") + message + QLatin1Char('\n'));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QString());
  } else {
    ScriptedMessages messages;
    QWidget* list = WindowRegistry::show(QStringLiteral("FrmPersonManage"));
    ExportDialogs::setFileChooser([&](QWidget*, const QString&) { return path; });
    qobject_cast<FrmPersonManage*>(list)->cmdExport_Click();
    // The window shows exactly this one message, as an error with the critical icon.
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(messages.last().title, QStringLiteral("错误"));
    QCOMPARE(messages.last().icon, Messages::Icon::Critical);
  }
  // Nothing at all is left in the folder.
  QCOMPARE(entries(folder), QStringList());
  // A failed export writes no log line.
  QCOMPARE(exportLines(database.db()), QStringList());
}

// The query window's file holds what its grid shows: the same headings in the same order, and
// each person's latest issue beside the person.
void ExportTest::queryWindowExportsTheColumnsTheGridShows() {
  TestDatabase database;
  fill(database.db());
  // A type and an issue whose person key is the first person's identity number, so that person has
  // a latest issue.
  Sql::exec(database.db(),
            QStringLiteral("insert into t_type(编号, 类型名称, 类型简介) values(1, '甲证', '')"));
  Sql::exec(database.db(),
            QStringLiteral("insert into t_favour(人员编号, 类型编号, 办理时间, 经办人) "
                           "values('110101196612011234', 1, "
                           "'2007-01-02 09:30:00', 'clerk1')"));
  ScriptedMessages messages;
  QWidget* shown = WindowRegistry::show(QStringLiteral("FrmBookQuery"));
  // Waits until the window is active so the key press reaches the text box.
  QVERIFY(QTest::qWaitForWindowActive(shown));
  auto* name = child<QLineEdit>(shown, QStringLiteral("txtName"));
  name->setFocus();
  name->setText(QStringLiteral("张三"));
  // Return starts the search.
  QTest::keyClick(name, Qt::Key_Return);
  const QAbstractItemModel* grid =
      child<QAbstractItemView>(shown, QStringLiteral("DataGrid1"))->model();
  QCOMPARE(grid->rowCount(), 1);
  QStringList headings;
  for (int column = 0; column < grid->columnCount(); ++column)
    headings << grid->headerData(column, Qt::Horizontal).toString();

  const QString path = dir_.filePath(QStringLiteral("query-columns.csv"));
  ExportDialogs::setFileChooser([&](QWidget*, const QString&) { return path; });
  QTest::mouseClick(child<QPushButton>(shown, QStringLiteral("cmdExport")), Qt::LeftButton);
  QCOMPARE(messages.texts(), QStringList{QStringLiteral("已导出1条记录到%1").arg(path)});
  // The byte order mark is removed and lines are split on line feeds; trimming then drops each
  // line's carriage return.
  QStringList lines = QString::fromUtf8(readAll(path))
                          .remove(QChar(0xfeff))
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString& line : lines) line = line.trimmed();
  QCOMPARE(lines.size(), 2);
  // The file's heading line equals the grid's headings joined by commas.
  QCOMPARE(lines.at(0), headings.join(QLatin1Char(',')));
  const QStringList cells = lines.at(1).split(QLatin1Char(','));
  QCOMPARE(cells.size(), headings.size());
  QCOMPARE(cells.first(), QStringLiteral("1"));
  QCOMPARE(cells.at(headings.indexOf(QStringLiteral("人员姓名"))), QStringLiteral("张三"));
  // The last three cells are the latest issue's type, time and clerk.
  QCOMPARE(cells.mid(headings.indexOf(QStringLiteral("优惠证类型"))),
           (QStringList{"甲证", "2007-01-02 09:30:00", "clerk1"}));
}

void ExportTest::everyExportIsLoggedOnce_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<QStringList>("options");  // the command's criteria
  QTest::addColumn<PersonCriteria>("criteria");
  QTest::addColumn<QString>("words");
  PersonCriteria all;
  QTest::newRow("person list") << "FrmPersonManage" << QStringList() << all
                               << QStringLiteral("全部");
  PersonCriteria searched;
  searched.name = QStringLiteral("员1");
  searched.substring = true;
  searched.registeredFrom = QDate(2006, 1, 1);
  searched.registeredTo = QDate(2006, 1, 20);
  QTest::newRow("query window") << "FrmBookQuery" << QStringList() << searched
                                << QStringLiteral("姓名包含“员1”，登记时间2006-1-1至2006-1-20");
  QTest::newRow("command, every person") << "cli" << QStringList() << all << QStringLiteral("全部");
  PersonCriteria chosen;
  chosen.title = QStringLiteral("工程师");
  chosen.issueState = QStringLiteral("是");
  chosen.registeredFrom = QDate(2006, 1, 5);
  QTest::newRow("command, criteria")
      << "cli"
      << QStringList{"--title", "工程师", "--exact", "--issued", "是", "--from", "2006-1-5"}
      << chosen << QStringLiteral("职称为“工程师”，是否办理：是，登记时间2006-1-5起");
  QTest::newRow("statistics table")
      << "lines" << QStringList() << all << QStringLiteral("统计分析-按所在区");
}

// Each way persons leave the program in a file writes exactly one line once the file is whole:
// the file, which persons (the criteria in words) and how many rows, under the account that
// exported them.
void ExportTest::everyExportIsLoggedOnce() {
  QFETCH(QString, way);
  QFETCH(QStringList, options);
  QFETCH(PersonCriteria, criteria);
  QFETCH(QString, words);
  TestDatabase database;
  Database::openMain(database.location());
  addPersons(database.db(), 40);
  // The window exports are logged under this account.
  SignedIn signedIn(QStringLiteral("王五"));
  const QString path = dir_.filePath(QStringLiteral("logged-%1.csv")
                                         .arg(QString::fromLatin1(QTest::currentDataTag()))
                                         .remove(QLatin1Char(' '))
                                         .replace(QLatin1Char(','), QLatin1Char('-')));
  // The number of rows the log line must state, taken from the builder's selection.
  qint64 rows =
      keysWhere(database.db(), PersonQueryBuilder::build(criteria, NameGrams::index(database.db())))
          .size();
  QVERIFY(rows > 0);
  // The log starts with no export lines, so any line found later came from this export.
  QCOMPARE(exportLines(database.db()), QStringList());
  ExportDialogs::setFileChooser([&](QWidget*, const QString&) { return path; });
  ScriptedMessages messages;
  if (way == QLatin1String("cli")) {
    const CliResult result =
        runCli(QStringList{"--database", databaseArgument(database), "export", path} + options);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
  } else if (way == QLatin1String("lines")) {
    const QList<QStringList> lines = {{"所在区", "登记人数"}, {"和平区", "12"}, {"合计", "12"}};
    // The lines export counts the two lines below its heading.
    rows = 2;
    // words is passed as the description that appears in the log line.
    LinesExport::run(nullptr, words, lines);
  } else {
    QWidget* shown = WindowRegistry::show(way);
    QVERIFY(shown);
    if (way == QLatin1String("FrmBookQuery")) {
      child<QLineEdit>(shown, QStringLiteral("txtName"))->setText(criteria.name);
      child<QCheckBox>(shown, QStringLiteral("chkMoHu"))->setChecked(true);
      child<QCheckBox>(shown, QStringLiteral("chkDate"))->setChecked(true);
      child<QDateEdit>(shown, QStringLiteral("startDate"))->setDate(criteria.registeredFrom);
      child<QDateEdit>(shown, QStringLiteral("endDate"))->setDate(criteria.registeredTo);
      qobject_cast<FrmBookQuery*>(shown)->cmdFind_Click();
    }
    child<QPushButton>(shown, QStringLiteral("cmdExport"))->click();
    // The window reports the same count and path.
    QCOMPARE(messages.last().text, QStringLiteral("已导出%1条记录到%2").arg(rows).arg(path));
  }
  QVERIFY(QFileInfo::exists(path));
  const QStringList lines = exportLines(database.db());
  QCOMPARE(lines.size(), 1);
  // The command runs as the system user; the windows as the account signed in.
  QCOMPARE(
      way == QLatin1String("cli") ? lines.first().section(QLatin1Char('|'), 1)
                                  : lines.first().section(QLatin1Char('|'), 0),
      QStringList({QDir::toNativeSeparators(path), QStringLiteral("%1；%2行").arg(words).arg(rows)})
          .join(u'|')
          .prepend(way == QLatin1String("cli") ? QString() : QStringLiteral("王五|")));
}

void ExportTest::stoppedExportIsNotLogged_data() {
  QTest::addColumn<bool>("chosen");  // a file chosen, then the export stopped midway
  QTest::newRow("no file chosen") << false;
  QTest::newRow("stopped midway") << true;
}

// An export the clerk called off writes no line, nor any file.
void ExportTest::stoppedExportIsNotLogged() {
  QFETCH(bool, chosen);
  TestDatabase database;
  Database::openMain(database.location());
  addPersons(database.db(), 10);
  const QString path = dir_.filePath(QStringLiteral("stopped-%1.csv").arg(chosen));
  ExportDialogs::setFileChooser(
      [&](QWidget*, const QString&) { return chosen ? path : QString(); });
  ScriptedMessages messages;
  // Before writing, the writer cancels the open progress dialog, so PersonExport meets the stop
  // through the progress it is handed.
  const bool written =
      ListExport::run(nullptr, QStringLiteral("名单"), 10, QStringLiteral("全部"),
                      [&](const QString& target, const TableExport::Progress& progress) {
                        // The clerk presses 取消 while the rows are being written.
                        for (QWidget* widget : QApplication::topLevelWidgets())
                          if (auto* dialog = qobject_cast<QProgressDialog*>(widget))
                            dialog->cancel();
                        return PersonExport::write(database.db(), target, {}, {}, progress);
                      });
  // Neither way reports a written file.
  QVERIFY(!written);
  // A stop after a file was chosen says so; choosing no file shows no message.
  QCOMPARE(messages.texts(),
           chosen ? QStringList{QStringLiteral("导出已取消，没有写入文件")} : QStringList());
  // No file is left at the chosen path.
  QVERIFY(!QFileInfo::exists(path));
  // No log line is written for a stopped export.
  QCOMPARE(exportLines(database.db()), QStringList());
}

QTEST_MAIN(ExportTest)
#include "tst_export.moc"
