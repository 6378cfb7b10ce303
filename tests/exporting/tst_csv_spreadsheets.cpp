#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "WorkbookReading.h"
#include "data/SqlQuery.h"
#include "exporting/PersonExport.h"
#include "support/Patience.h"
#include "support/TestDatabase.h"

namespace {

// Names a spreadsheet would compute, and ordinary ones beside them, with what Calc shows.
struct Name {
  const char* text;
  const char* shown;
};
const Name kNames[] = {{"=1+1", "'=1+1"},
                       {"=HYPERLINK(\"http://x\",\"点我\")", "'=HYPERLINK(\"http://x\",\"点我\")"},
                       {"+1", "'+1"},
                       {"-1", "'-1"},
                       {"@SUM(A1)", "'@SUM(A1)"},
                       {"=A1&\"-\"&B1", "'=A1&\"-\"&B1"},
                       {"'=1+1", "''=1+1"},
                       {"张三", "张三"},
                       {"O'Brien", "O'Brien"},
                       {"a=b", "a=b"}};
constexpr qsizetype kNameCount = sizeof(kNames) / sizeof(kNames[0]);

}  // namespace

// An exported .csv as a spreadsheet program opens it: LibreOffice Calc, run without a display.
class CsvSpreadsheetsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void libreOfficeShowsTextsNotResults_data();
  void libreOfficeShowsTextsNotResults();

 private:
  QString soffice_;
  QTemporaryDir dir_;
};

void CsvSpreadsheetsTest::initTestCase() {
  soffice_ = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (soffice_.isEmpty()) QSKIP("needs soffice (Debian: libreoffice-calc-nogui)");
  QVERIFY(dir_.isValid());
}

void CsvSpreadsheetsTest::libreOfficeShowsTextsNotResults_data() {
  QTest::addColumn<QString>("importOptions");
  // Comma separated UTF-8 as Calc's import dialog offers it, and then with every conversion the
  // dialog has switched on.
  QTest::newRow("defaults") << QStringLiteral("CSV:44,34,76,1");
  QTest::newRow("formulas evaluated, special numbers detected")
      << QStringLiteral("CSV:44,34,76,1,,0,false,true,false,false,false,,true");
}

// Each hostile name arrives in Calc as a text cell showing the text with the apostrophe in
// front that marks it as one: no formula, no number, no result of one.
void CsvSpreadsheetsTest::libreOfficeShowsTextsNotResults() {
  QFETCH(QString, importOptions);
  TestDatabase database;
  for (qsizetype i = 0; i < kNameCount; ++i)
    Sql::exec(database.db(), QStringLiteral("insert into t_person(编号, 人员姓名) values(?, ?)"),
              {i + 1, QString::fromUtf8(kNames[i].text)});
  const QString folder = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()).remove(' '));
  QVERIFY(QDir().mkpath(folder + QStringLiteral("/out")));
  const QString csv = folder + QStringLiteral("/persons.csv");
  QCOMPARE(PersonExport::write(database.db(), csv), std::optional<qint64>(kNameCount));

  QProcess calc;
  // A profile of its own, so that no other LibreOffice (or another test) shares its lock.
  QStringList args = {QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(folder + QStringLiteral("/profile")).toString(),
                      QStringLiteral("--headless"),
                      QStringLiteral("--norestore"),
                      QStringLiteral("--convert-to"),
                      QStringLiteral("xlsx"),
                      QStringLiteral("--outdir"),
                      folder + QStringLiteral("/out")};
  args << QStringLiteral("--infilter=") + importOptions;
  calc.setProcessChannelMode(QProcess::MergedChannels);
  calc.start(soffice_, args << csv);
  QVERIFY(calc.waitForFinished(Patience::kHangMilliseconds));
  const QString converted = folder + QStringLiteral("/out/persons.xlsx");
  QVERIFY2(QFileInfo::exists(converted), calc.readAll().constData());

  const QJsonObject book = readWorkbook(converted);
  if (book.isEmpty()) QSKIP("needs python3 and python3-openpyxl");
  const QJsonArray rows = book.value("rows").toArray();
  QCOMPARE(rows.size(), kNameCount + 1);
  for (qsizetype i = 0; i < kNameCount; ++i) {
    const QString name = QString::fromUtf8(kNames[i].text);
    const QString shown = QString::fromUtf8(kNames[i].shown);
    const QJsonArray cell = rows.at(i + 1).toArray().at(1).toArray();
    QVERIFY2(cell == QJsonArray({"s", shown}),
             qPrintable(QStringLiteral("%1 opened as %2 %3")
                            .arg(name, cell.at(0).toString(), cell.at(1).toVariant().toString())));
  }
}

QTEST_MAIN(CsvSpreadsheetsTest)
#include "tst_csv_spreadsheets.moc"
