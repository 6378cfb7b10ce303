// Importing workbooks and .csv files, against the sqlite3 shell's import of the same rows.
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include "BenchMeasures.h"
#include "BenchTable.h"
#include "Measure.h"
#include "PostgresRegister.h"
#include "RegisterGenerator.h"
#include "XlsxBenchWorkbook.h"
#include "data/Database.h"
#include "data/DateText.h"
#include "data/IdentityNumber.h"
#include "data/KeyBlocks.h"
#include "data/KeysetTableModel.h"
#include "data/NameGrams.h"
#include "data/RegisterCounts.h"
#include "data/RoundTripCount.h"
#include "data/Schema.h"
#include "data/ShortNameIndex.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "exporting/PersonExport.h"
#include "import/HostileXlsx.h"
#include "import/ImportError.h"
#include "import/PersonImporter.h"
#include "import/PersonSheet.h"
#include "issuing/CertificateIssuer.h"
#include "persons/FrmPersonManage.h"
#include "persons/PersonStore.h"
#include "query/FrmBookQuery.h"
#include "query/PersonQueryBuilder.h"
#include "reports/DataReport1.h"
#include "reports/RegistrationReport.h"
#include "shell/Fonts.h"
#include "shell/GridView.h"
#include "shell/OptionalDateEdit.h"
#include "shell/WindowRegistry.h"
#include "statistics/StatisticsQuery.h"

namespace Bench {

// --- import ---------------------------------------------------------------------------

// A field as RFC 4180 writes it: quoted when it holds a separator, a quote or a line break
// (remarks of several lines), so every reader gets the person's text back whole.
QString csvField(const QString& text) {
  static const QRegularExpression special(QStringLiteral("[,\"\r\n]"));
  if (!text.contains(special)) return text;
  return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString tableCsvPath(int rows) {
  return dataDir() + QStringLiteral("/import-%1.table.csv").arg(rows);
}

// The generator's first rows as a clerk's sheet would hold them (every cell text but 编号,
// dates in the short form), into `sheet` when given, and in the table's own column order for
// the sqlite3 shell, into tableCsvPath(rows).
void writeCsvs(int rows, QFile* sheetCsv) {
  QFile tableCsv(tableCsvPath(rows) + QStringLiteral(".part"));
  tableCsv.open(QIODevice::WriteOnly);
  QTextStream sheet(sheetCsv);
  QTextStream table(&tableCsv);
  const char* const header =
      "编号,人员姓名,人员性别,人员年龄,出生年月,前工作单位,人员职称,下岗时间,下岗原因,"
      "所在城市,所在区,详细地址,邮政编码,家庭电话,手机,登记时间,证件类型,证件号码,是否办理,"
      "备注\n";
  if (sheetCsv) sheet << header;
  table << header;
  RegisterGenerator generator(65535);
  for (int id = 1; id <= rows; ++id) {
    const RegisterGenerator::Person p = generator.next();
    QStringList cells = {QString::number(id),
                         p.name,
                         p.sex,
                         p.age,
                         DateText::shortDate(p.birthday),
                         p.employer,
                         p.title,
                         DateText::shortDate(p.laidOff),
                         p.reason,
                         p.city,
                         p.district,
                         p.address,
                         p.postcode,
                         p.homePhone,
                         p.mobile,
                         DateText::shortDate(p.registered),
                         p.idType,
                         p.idNumber,
                         QStringLiteral("否"),
                         p.remarks};
    for (QString& cell : cells) cell = csvField(cell);
    if (sheetCsv) sheet << cells.join(QLatin1Char(',')) << '\n';
    cells[4] = p.birthday.toString(Qt::ISODate);
    cells[7] = p.laidOff.toString(Qt::ISODate);
    cells[15] = p.registered.toString(Qt::ISODate);
    cells[18] = QStringLiteral("0");
    table << cells.join(QLatin1Char(',')) << '\n';
  }
  sheet.flush();
  table.flush();
  tableCsv.close();
  QFile::remove(tableCsvPath(rows));
  tableCsv.rename(tableCsvPath(rows));
}

// The workbook a clerk would import, and the same rows as CSV for the sqlite3 shell.
void ensureWorkbook(int rows, QTextStream& log) {
  const QString xls = dataDir() + QStringLiteral("/import-%1.xls").arg(rows);
  if (QFileInfo::exists(xls)) return;
  QDir().mkpath(dataDir());
  log << "writing a workbook of " << rows << " rows..." << Qt::endl;
  QFile sheetCsv(dataDir() + QStringLiteral("/import-%1.sheet.csv").arg(rows));
  sheetCsv.open(QIODevice::WriteOnly);
  writeCsvs(rows, &sheetCsv);
  sheetCsv.close();
  const QString partial = xls + QStringLiteral(".part");
  if (QProcess::execute(QStringLiteral(VELMORA_SOURCE_DIR "/bench/make-workbook.pl"),
                        {sheetCsv.fileName(), partial}) == 0)
    QFile::rename(partial, xls);
}

QString xlsxPath(int rows) {
  return dataDir() + QStringLiteral("/import-%1.xlsx").arg(rows);
}

void ensureXlsxWorkbook(int rows, QTextStream& log) {
  QDir().mkpath(dataDir());
  if (!QFileInfo::exists(xlsxPath(rows))) {
    log << "writing an .xlsx workbook of " << rows << " rows..." << Qt::endl;
    if (!writeXlsxBenchWorkbook(xlsxPath(rows), rows)) log << "could not write it" << Qt::endl;
  }
  if (!QFileInfo::exists(tableCsvPath(rows))) {
    log << "writing its rows as CSV..." << Qt::endl;
    writeCsvs(rows, nullptr);
  }
}

QSqlDatabase freshDatabase(const QTemporaryDir& dir, const QString& name) {
  if (const auto server = PostgresRegister::server())
    return Database::open(PostgresRegister::fresh(*server, name), name, Database::Missing::Create);
  DatabaseLocation location;
  location.path = dir.filePath(name + QStringLiteral(".db"));
  return Database::open(location, name, Database::Missing::Create);
}

// The sqlite3 shell's .import of tableCsvPath(rows) into a fresh database of the five tables and
// their indexes, without the name index and the key counts: the shell would keep them through
// their triggers, row by row, slower than the import does.
double shellImportMs(const QTemporaryDir& dir, int rows) {
  QSqlDatabase db = freshDatabase(dir, QStringLiteral("shell"));
  NameGrams::drop(db);
  KeyBlocks::drop(db);
  RegisterCounts::drop(db);
  const QString path = db.databaseName();
  db = QSqlDatabase();
  Database::close(QStringLiteral("shell"));
  ::sync();
  return Measure::command(QStringLiteral("sqlite3"),
                          {path, QStringLiteral(".mode csv"),
                           QStringLiteral(".import --skip 1 %1 t_person").arg(tableCsvPath(rows))},
                          1);
}

// The worst workbook for the import's memory among those kept within its bounds: shared strings
// just under their bound in characters (2,048 texts of 32,767), and 1,000 rows in descending
// order of twenty such texts each, which would be held whole to be put in order.
QString hostileXlsxPath() {
  return dataDir() + QStringLiteral("/hostile-shared-strings-out-of-order.xlsx");
}

void ensureHostileXlsxWorkbook(QTextStream& log) {
  QDir().mkpath(dataDir());
  if (QFileInfo::exists(hostileXlsxPath())) return;
  log << "writing a hostile .xlsx workbook..." << Qt::endl;
  constexpr int kStrings = 2048;
  QByteArray strings;
  strings.reserve(qsizetype(kStrings) * 32785);
  for (int i = 0; i < kStrings; ++i)
    strings += "<si><t>" + QByteArray(32767, char('a' + i % 26)) + "</t></si>";
  QByteArray rows;
  const auto row = [&](int number) {
    const QByteArray at = QByteArray::number(number);
    rows += "<row r=\"" + at + "\"><c r=\"A" + at + "\"><v>" + at + "</v></c>";
    for (int column = 1; column < 20; ++column)
      rows += "<c r=\"" + QByteArray(1, char('A' + column)) + at + "\" t=\"s\"><v>" +
              QByteArray::number((number * 20 + column) % kStrings) + "</v></c>";
    rows += "</row>";
  };
  for (int number = 1001; number >= 1; --number) row(number);
  const QString partial = hostileXlsxPath() + QStringLiteral(".part");
  if (HostileXlsx::write(partial, rows, strings))
    QFile::rename(partial, hostileXlsxPath());
  else
    log << "could not write it" << Qt::endl;
}

// Its import into an empty register: refused at the bound of a sheet held whole.
Results measureHostileXlsxImport() {
  Results results;
  QTemporaryDir dir;
  {
    QSqlDatabase db = freshDatabase(dir, QStringLiteral("hostile"));
    bool refused = false;
    results[QStringLiteral("ms")] = Measure::once([&] {
      try {
        PersonImporter::importFile(db, hostileXlsxPath());
      } catch (const ImportError&) {
        refused = true;
      }
    });
    results[QStringLiteral("refused")] = refused ? 1 : 0;
  }
  Database::close(QStringLiteral("hostile"));
  results[QStringLiteral("peak_mib")] = Measure::peakResidentMiB();
  return results;
}

// The .xlsx import into an empty register, durable commit; the peak memory is this child's.
// The earlier measures' writes are put on disk first, so that the commit waits for its own
// alone; a workbook that fits a sheet of the old format is imported three times (the median).
Results measureXlsxImport(int rows) {
  Results results;
  int imported = 0;
  QList<double> times;
  for (int run = 0; run < (rows <= 65535 ? 3 : 1); ++run) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("xlsx%1").arg(run);
    {
      QSqlDatabase db = freshDatabase(dir, name);
      ::sync();
      times << Measure::once(
          [&] { imported = PersonImporter::importFile(db, xlsxPath(rows)).imported; });
    }
    Database::close(name);
  }
  std::sort(times.begin(), times.end());
  results[QStringLiteral("ms")] = times.at(times.size() / 2);
  results[QStringLiteral("rows")] = imported;
  results[QStringLiteral("peak_mib")] = Measure::peakResidentMiB();
  if (rows > 65535 && !PostgresRegister::server()) {
    QTemporaryDir dir;
    results[QStringLiteral("shell_ms")] = shellImportMs(dir, rows);
  }
  return results;
}

Results measureImport(int rows) {
  Results results;
  QTemporaryDir dir;
  const QString xls = dataDir() + QStringLiteral("/import-%1.xls").arg(rows);
  {
    QSqlDatabase db = freshDatabase(dir, QStringLiteral("velmora"));
    int imported = 0;
    results[QStringLiteral("velmora_ms")] =
        Measure::once([&] { imported = PersonImporter::importFile(db, xls).imported; });
    // Reading alone, the whole sheet at once: the part of the import the inserts overlap.
    results[QStringLiteral("read_ms")] = Measure::once([&] { PersonSheet::load(xls); });
    results[QStringLiteral("velmora_rows")] = imported;
  }
  {
    // The same import without a sync at its commit: what durable commits cost.
    QSqlDatabase db = freshDatabase(dir, QStringLiteral("unsynced"));
    Sql::exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    results[QStringLiteral("unsynced_ms")] =
        Measure::once([&] { PersonImporter::importFile(db, xls); });
  }
  results[QStringLiteral("shell_ms")] = shellImportMs(dir, rows);
  {
    // The old way: every row its own committed statement, the file synced each time.
    QSqlDatabase db = freshDatabase(dir, QStringLiteral("each"));
    Sql::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    Sql::exec(db, QStringLiteral("PRAGMA synchronous=FULL"));
    const int sample = 500;
    QSqlQuery insert = Sql::prepare(
        db, QStringLiteral("INSERT INTO t_person(编号, 人员姓名, 证件号码) VALUES(?, ?, ?)"));
    const double ms = Measure::once([&] {
      for (int id = 1; id <= sample; ++id)
        Sql::run(insert, {id, QStringLiteral("王建国"), QStringLiteral("210102195001011234")});
    });
    results[QStringLiteral("each_ms")] = ms * rows / sample;
  }
  return results;
}

}  // namespace Bench
