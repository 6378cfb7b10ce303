// What leaves the register: the report, the statistics and the export.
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

// --- report -------------------------------------------------------------------------------

Results measureReport(int persons) {
  // Each result is keyed by name. The first timing opens the report window from nothing; the
  // following ones reuse that window with its options row set.
  Results results;
  QTextStream log(stderr);
  // Generates the register if it is missing, so the group can run without the others having built
  // it first.
  ensureRegister(persons, log);  // when the group runs on its own
  QSqlDatabase db = openRegister(persons, Database::kMainConnection);
  // Warms up before the first timed step, so the first timing is not also a cold start.
  warmUp();
  // Repainting and processing events inside the timer counts the painting and queued work, not
  // only the window's construction.
  results[QStringLiteral("first_page_ms")] = Measure::once([&] {
    QWidget* window = WindowRegistry::show<DataReport1>();
    window->repaint();
    QCoreApplication::processEvents();
  });
  // The same window narrowed to a range in its options row, as the clerk would.
  auto* window = WindowRegistry::show<DataReport1>();
  // Every call sets all four controls, so a range from an earlier call never carries into the
  // next. The object names must match the window's controls for findChild to find them.
  const auto previewRange = [&](const QString& name, QDate from, QDate to, qint64 firstKey,
                                bool issued) {
    window->findChild<OptionalDateEdit*>(QStringLiteral("startDate"))->setOptionalDate(from);
    window->findChild<OptionalDateEdit*>(QStringLiteral("endDate"))->setOptionalDate(to);
    // A key of 0 or below clears the field, leaving no key bound.
    window->findChild<QLineEdit*>(QStringLiteral("txtFirst"))
        ->setText(firstKey > 0 ? QString::number(firstKey) : QString());
    window->findChild<QCheckBox*>(QStringLiteral("chkIssued"))->setChecked(issued);
    results[name] = Measure::once([&] {
      window->cmdPreview_Click();
      window->repaint();
      QCoreApplication::processEvents();
    });
  };
  previewRange(QStringLiteral("range_month_ms"), QDate(2016, 3, 1), QDate(2016, 3, 31), 0, false);
  previewRange(QStringLiteral("range_decade_ms"), QDate(2011, 1, 1), QDate(2020, 12, 31), 0, false);
  // Half the register as the first key: 100000 persons give "50000".
  previewRange(QStringLiteral("range_keys_ms"), {}, {}, persons / 2, false);
  previewRange(QStringLiteral("range_issued_ms"), {}, {}, 0, true);
  RegistrationReport report(db);
  report.reload();
  QTemporaryDir dir;
  // The PDF goes into a temporary directory that is removed when dir goes out of scope.
  QPdfWriter writer(dir.filePath(QStringLiteral("report.pdf")));
  writer.setPageSize(QPageSize(QPageSize::A4));
  // Prints the last span pages, at most 2000. With 5000 pages that is 3000 to 4999; with 800 pages
  // it is 0 to 799.
  const int pages = report.pageCount();
  const int span = std::min(pages, 2000);
  int written = 0;
  const double ms = Measure::once([&] { written = report.print(writer, pages - span, pages - 1); });
  results[QStringLiteral("pdf_pages")] = written;
  // For example, 2000 pages in 4000 ms give 500 pages per second.
  results[QStringLiteral("pdf_pages_per_s")] = written / (ms / 1000.0);
  return results;
}

// --- statistics ---------------------------------------------------------------------------

QString statisticsPath(int persons) {
  // For example, 100000 persons give statistics-v1-100000.db in the data directory.
  return dataDir() + QStringLiteral("/statistics-v1-%1.db").arg(persons);
}

// The register with the certificates of its issued persons (every third), of four types, each
// with the moment of its issue, made once from the generated register.
void ensureStatisticsRegister(int persons, QTextStream& log) {
  // The plain register must exist first, because it is the file copied below.
  ensureRegister(persons, log);
  // The finished file only appears through the rename at the end, so a run cut short is never
  // taken as done.
  if (QFileInfo::exists(statisticsPath(persons))) return;
  const QString partial = statisticsPath(persons) + QStringLiteral(".part");
  // Removes a stale partial file and its -wal and -shm side files from an interrupted run.
  for (const char* end : {"", "-wal", "-shm"}) QFile::remove(partial + QLatin1String(end));
  QFile::copy(registerPath(persons), partial);
  log << "adding certificates to " << persons << " persons..." << Qt::endl;
  {
    DatabaseLocation location;
    location.path = partial;
    QSqlDatabase db = Database::open(location, QStringLiteral("certificates"));
    for (const char* type : {"再就业优惠证", "创业优惠证", "就业援助卡", "培训补贴证"})
      Sql::exec(db, QStringLiteral("INSERT INTO t_type(类型名称, 类型简介) VALUES(?, '')"),
                {QString::fromUtf8(type)});
    // Only persons with 是否办理 set (every third, as the generator writes them) get a certificate.
    // Type 1 + 编号 % 4 runs from 1 to 4, matching the four types above when they take the first
    // keys. 编号 9 gives type 2, issued 9 days and 9 hours after 登记时间.
    Sql::exec(db,
              QStringLiteral(
                  "INSERT OR IGNORE INTO t_favour(人员编号, 类型编号, 办理时间) SELECT 证件号码, "
                  "1 + 编号 % 4, datetime(登记时间, '+' || (编号 % 90) || ' days', "
                  "'+9 hours') FROM t_person WHERE 是否办理"));
    // The checkpoint folds the WAL into the main file, so the single renamed file holds
    // everything; ANALYZE gives the planner statistics for the new rows.
    Sql::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    Sql::exec(db, QStringLiteral("ANALYZE"));
    // The handle is dropped before Database::close, so the connection is not held when it is
    // closed.
    db = QSqlDatabase();
    Database::close(QStringLiteral("certificates"));
  }
  // Renamed only after the connection is closed, so the finished name always points at a complete
  // file.
  QFile::rename(partial, statisticsPath(persons));
}

// The certificates of the statistics' register on the shared server, added once: those of
// the SQLite register (ensureStatisticsRegister), through the counting triggers.
void ensurePostgresCertificates(const QSqlDatabase& db, QTextStream& log) {
  const QStringList types = {QStringLiteral("再就业优惠证"), QStringLiteral("创业优惠证"),
                             QStringLiteral("就业援助卡"), QStringLiteral("培训补贴证")};
  // The first type name being present means the certificates were already added; that check is the
  // only guard against adding them twice.
  if (Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_type WHERE 类型名称 = ?"),
                  {types.first()})
          .toInt() > 0)
    return;
  log << "adding certificates on the server..." << Qt::endl;
  Transaction transaction(db);
  Sql::exec(
      db,
      QStringLiteral("INSERT INTO t_type(类型名称, 类型简介) VALUES (?, ''), (?, ''), (?, ''), "
                     "(?, '')"),
      {types.at(0), types.at(1), types.at(2), types.at(3)});
  // The server's keys need not start at 1, so the smallest key of the first type name is the base,
  // and the four types follow it. 编号 % 4 picks among them, and ON CONFLICT DO NOTHING skips
  // duplicates as INSERT OR IGNORE does in SQLite.
  Sql::exec(db,
            QStringLiteral(
                "INSERT INTO t_favour(人员编号, 类型编号, 办理时间) SELECT 证件号码, (SELECT "
                "min(编号) FROM t_type WHERE 类型名称 = ?) + 编号 % 4, 登记时间 + (编号 % 90) * "
                "interval '1 day' + interval '9 hours' FROM t_person WHERE 是否办理 ON "
                "CONFLICT DO NOTHING"),
            {types.first()});
  transaction.commit();
  // Run after the commit, because PostgreSQL does not allow VACUUM inside a transaction block.
  Sql::exec(db, QStringLiteral("VACUUM ANALYZE t_favour"));
}

// Each grouping over the whole register, over one year of registrations, and over days that
// begin and end inside months; beside them, the whole register counted without the kept counts.
Results measureStatistics(int persons) {
  QTextStream log(stderr);
  Results results;
  QSqlDatabase db;
  // With a server set, the register and its certificates live there; otherwise the separate SQLite
  // statistics file is used.
  if (PostgresRegister::server()) {
    db = openRegister(persons, Database::kMainConnection);
    ensurePostgresCertificates(db, log);
  } else {
    ensureStatisticsRegister(persons, log);
    DatabaseLocation location;
    location.path = statisticsPath(persons);
    db = Database::open(location, Database::kMainConnection);
  }
  StatisticsQuery query(db);
  // The number of certificates is recorded beside the timings, so runs of different sizes can be
  // compared.
  results[QStringLiteral("certificates")] =
      Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_favour")).toDouble();
  for (Grouping grouping : Groupings::all()) {
    const QString key = Groupings::key(grouping);
    // Each grouping is timed as the median of three runs, over everything, over one calendar year,
    // and over a span that starts and ends in mid-month.
    results[key + QStringLiteral("_ms")] = Measure::median(3, [&] { query.count(grouping); });
    results[key + QStringLiteral("_year_ms")] =
        Measure::median(3, [&] { query.count(grouping, QDate(2015, 1, 1), QDate(2015, 12, 31)); });
    results[key + QStringLiteral("_days_ms")] =
        Measure::median(3, [&] { query.count(grouping, QDate(2015, 3, 17), QDate(2016, 8, 9)); });
    // A fresh query with Source::Register each time is timed once, as the count from the register
    // itself rather than from the kept counts.
    results[key + QStringLiteral("_register_ms")] = Measure::once(
        [&] { StatisticsQuery(db, StatisticsQuery::Source::Register).count(grouping); });
  }
  return results;
}

// --- export -------------------------------------------------------------------------------

// The whole register to .xlsx (its peak memory taken before the .csv runs), then to .csv, as
// `velmora-cli export` writes them: a read-only connection, the file put in place when whole.
Results measureExport(int persons) {
  Results results;
  DatabaseLocation location;
  location.path = registerPath(persons);
  // Read-only, and Missing::Refuse keeps an absent register from being created empty.
  QSqlDatabase db = Database::open(location, QStringLiteral("export"), Database::Missing::Refuse,
                                   Database::Access::ReadOnly);
  // The temporary directory lies inside the data directory and is removed with everything in it
  // when dir goes out of scope.
  QTemporaryDir dir(dataDir() + QStringLiteral("/export-XXXXXX"));
  for (const QString& format : {QStringLiteral("xlsx"), QStringLiteral("csv")}) {
    const QString path = dir.filePath(QStringLiteral("persons.") + format);
    qint64 rows = 0;
    results[format + QStringLiteral("_ms")] =
        Measure::once([&] { rows = PersonExport::write(db, path).value_or(-1); });
    results[format + QStringLiteral("_rows")] = static_cast<double>(rows);
    // For example, 52428800 bytes give 50 MiB.
    results[format + QStringLiteral("_mib")] = QFileInfo(path).size() / (1024.0 * 1024.0);
    // Read right after the .xlsx export and before the .csv one runs, so the .csv step cannot
    // affect this figure.
    if (format == QLatin1String("xlsx"))
      results[QStringLiteral("xlsx_peak_mib")] = Measure::peakResidentMiB();
  }
  return results;
}

}  // namespace Bench
