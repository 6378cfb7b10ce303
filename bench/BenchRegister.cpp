// The generated registers the measures run on, shared by every measure group.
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

// The path is fixed when the program is built, since VELMORA_BUILD_DIR is a macro pasted into the
// literal; every generated register and workbook lives under its bench-data folder.
QString dataDir() {
  return QStringLiteral(VELMORA_BUILD_DIR "/bench-data");
}

// The schema version is part of the name, so a changed schema regenerates the registers.
QString registerPath(int persons) {
  // For example, 1000000 persons gives <build dir>/bench-data/register-v5-1000000.db.
  return dataDir() + QStringLiteral("/register-v5-%1.db").arg(persons);
}

// Installed as the message handler, this drops every message except fatal ones, unless
// VELMORA_DEBUG is set; the context is ignored.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg || qEnvironmentVariableIsSet("VELMORA_DEBUG"))
    fprintf(stderr, "%s\n", qPrintable(message));
}

// When a PostgreSQL server is configured, the register for that number of persons on the server is
// opened and no file is used. Otherwise the SQLite file at registerPath is opened and created if
// missing.
QSqlDatabase openRegister(int persons, const QString& connection) {
  if (const auto server = PostgresRegister::server())
    return Database::open(PostgresRegister(*server, persons).location(), connection);
  DatabaseLocation location;
  location.path = registerPath(persons);
  return Database::open(location, connection, Database::Missing::Create);
}

// Generates the register once; later runs reuse the file.
void ensureRegister(int persons, QTextStream& log) {
  // The file appears only through the rename at the end, so its presence means a generation
  // finished.
  if (QFileInfo::exists(registerPath(persons))) return;
  QDir().mkpath(dataDir());
  // Registers of an older schema are of no further use.
  const QString current = QFileInfo(registerPath(persons)).fileName().section(u'-', 0, 1);
  for (const QString& stale :
       QDir(dataDir()).entryList({QStringLiteral("register-v*-%1.db*").arg(persons)}))
    if (!stale.startsWith(current + u'-')) QFile::remove(dataDir() + u'/' + stale);
  // The generation writes to a .part file first. An interrupted run therefore never leaves a
  // half-filled register under the real name, and its leftover part is removed here before the
  // next attempt.
  const QString partial = registerPath(persons) + QStringLiteral(".part");
  QFile::remove(partial);
  log << "generating " << persons << " persons..." << Qt::endl;
  const double ms = Measure::once([&] {
    DatabaseLocation location;
    location.path = partial;
    QSqlDatabase db =
        Database::open(location, QStringLiteral("generate"), Database::Missing::Create);
    RegisterGenerator generator;
    generator.fill(db, persons);
    // Truncating the write-ahead log puts every row in the main file before it is renamed. ANALYZE
    // gives the planner statistics for the measures' queries.
    Sql::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    Sql::exec(db, QStringLiteral("ANALYZE"));
    // This copy of the handle is dropped before the connection is closed by name, because Qt warns
    // when a connection is removed while a handle still refers to it.
    db = QSqlDatabase();
    Database::close(QStringLiteral("generate"));
  });
  QFile::rename(partial, registerPath(persons));
  log << "  done in " << ms / 1000 << " s" << Qt::endl;
}

// These are the grid columns the searches load. Each column repeats one text twice, and the two
// dates and the 是否办理 flag also name a display kind.
QVector<KeysetTableModel::Column> personColumns() {
  using D = KeysetTableModel::Display;
  return {{QStringLiteral("编号"), QStringLiteral("编号")},
          {QStringLiteral("人员姓名"), QStringLiteral("人员姓名")},
          {QStringLiteral("人员性别"), QStringLiteral("人员性别")},
          {QStringLiteral("出生年月"), QStringLiteral("出生年月"), D::Date},
          {QStringLiteral("前工作单位"), QStringLiteral("前工作单位")},
          {QStringLiteral("人员职称"), QStringLiteral("人员职称")},
          {QStringLiteral("下岗时间"), QStringLiteral("下岗时间"), D::Date},
          {QStringLiteral("家庭电话"), QStringLiteral("家庭电话")},
          {QStringLiteral("证件类型"), QStringLiteral("证件类型")},
          {QStringLiteral("证件号码"), QStringLiteral("证件号码")},
          {QStringLiteral("是否办理"), QStringLiteral("是否办理"), D::Flag}};
}

}  // namespace Bench
