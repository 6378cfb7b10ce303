#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTextStream>
#include <QVector>
#include <tuple>

#include "data/DatabaseLocation.h"
#include "data/KeysetTableModel.h"

class BenchTable;

// The pieces of velmora-bench: the generated registers, the measure groups (each run in a
// child process of its own) and the orchestration that gathers their lines into one table.
namespace Bench {

// A measure group's figures by name.
using Results = QHash<QString, double>;

// The generated registers (BenchRegister.cpp).
QString dataDir();
QString registerPath(int persons);
void quiet(QtMsgType type, const QMessageLogContext& context, const QString& message);
QSqlDatabase openRegister(int persons, const QString& connection);
void ensureRegister(int persons, QTextStream& log);
QVector<KeysetTableModel::Column> personColumns();

// Grids, look-ups and searches (GridMeasures.cpp).
// The real program has shown its main window before any grid opens.
void warmUp();
// A name from the large register and its parts, searched for whole and in part.
struct SearchWords {
  QString whole, three, two, one;
};
SearchWords searchWords(const QSqlDatabase& db);
// The query window always sends both days: the whole register (its first day of registration
// to today) and one year.
struct SearchRange {
  QString key;
  QDate from, to;
};
QList<SearchRange> searchRanges();
// The searches: key, text, substring.
QList<std::tuple<QString, QString, bool>> searches(const SearchWords& words);
Results measureGrid(int persons, bool query);
Results measureLookup(int persons);
Results measureSearch(int persons);
Results measureListSearch(int persons);
void addListSearch(BenchTable& table, const Results& search, const QString& at);

// Imports (ImportMeasures.cpp).
QString tableCsvPath(int rows);
void ensureWorkbook(int rows, QTextStream& log);
QString xlsxPath(int rows);
void ensureXlsxWorkbook(int rows, QTextStream& log);
void ensureHostileXlsxWorkbook(QTextStream& log);
Results measureHostileXlsxImport();
Results measureXlsxImport(int rows);
Results measureImport(int rows);

// The report, the statistics and the export (OutputMeasures.cpp).
Results measureReport(int persons);
QString statisticsPath(int persons);
void ensureStatisticsRegister(int persons, QTextStream& log);
void ensurePostgresCertificates(const QSqlDatabase& db, QTextStream& log);
Results measureStatistics(int persons);
Results measureExport(int persons);

// Desks issuing at once on a shared server, against pgbench (DeskMeasures.cpp): issues per
// second of 8 and 10 desks, keys desks8_program_per_s, desks8_pgbench_per_s, ...
Results measureDesks(int persons);

// Running the groups and gathering the table (Orchestration.cpp).
int runMeasure(const QString& name, int persons);
int orchestratePostgres(const DatabaseLocation& server);
int orchestrate();
void addMigration(BenchTable& table, QTextStream& log);

}  // namespace Bench
