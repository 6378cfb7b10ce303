/*
 * Keeps benchmark registers on a PostgreSQL server. server() reads the server from the
 * environment, and ensure() copies a SQLite register into a database named after its person count.
 * The copy runs through a sqlite3-to-psql COPY pipe into a database with a _part name, which is
 * renamed only when the copy is complete. psqlMs() times statements with psql's own timing.
 * Administrative statements go through onceOn, which opens and removes a separate QPSQL connection
 * on each call, apart from the connections the measurements use.
 */
#include "PostgresRegister.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "Measure.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"

namespace {

// Runs `sql` on a connection of its own to `location`, closed afterwards.
QVariant onceOn(const DatabaseLocation& location, const QString& sql, const QVariantList& values) {
  // One fixed connection name, so calls must not overlap; each call that succeeds removes the name
  // again before the next call adds it.
  const QString name = QStringLiteral("bench-admin");
  QVariant result;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setDatabaseName(location.databaseName);
    db.setHostName(location.host);
    if (location.port > 0) db.setPort(location.port);
    db.setUserName(location.user);
    if (!db.open())
      throw DatabaseError(QStringLiteral("CONNECT"), location.display(),
                          DatabaseError::Kind::ConnectionLost);
    result = Sql::scalar(db, sql, values);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return result;
}

// Both the sqlite3 SELECT and the COPY use this list, so the two column orders match; if t_person
// is not in the schema, the list is empty.
QStringList personColumns() {
  for (const Schema::Table& table : Schema::tables())
    if (table.name == QLatin1String("t_person")) return table.columns;
  return {};
}

}  // namespace

std::optional<DatabaseLocation> PostgresRegister::server() {
  // An unset or empty variable means the benchmark runs on SQLite files.
  const QString url = qEnvironmentVariable("VELMORA_BENCH_POSTGRES");
  if (url.isEmpty()) return std::nullopt;
  return DatabaseLocation::parse(url);
}

DatabaseLocation PostgresRegister::fresh(const DatabaseLocation& server, const QString& name) {
  DatabaseLocation location = server;
  location.databaseName = QStringLiteral("bench_") + name;
  // Runs on the server's own database, since a database cannot be dropped while connected to it;
  // the name is concatenated unquoted.
  onceOn(server, QStringLiteral("DROP DATABASE IF EXISTS ") + location.databaseName, {});
  onceOn(server, QStringLiteral("CREATE DATABASE ") + location.databaseName, {});
  return location;
}

PostgresRegister::PostgresRegister(DatabaseLocation server, int persons)
    : server_(std::move(server)), persons_(persons) {}

QString PostgresRegister::databaseName() const {
  // For example, 100000 persons give register_v5_100000.
  return QStringLiteral("register_v5_%1").arg(persons_);
}

DatabaseLocation PostgresRegister::location() const {
  DatabaseLocation location = server_;
  location.databaseName = databaseName();
  return location;
}

QStringList PostgresRegister::psqlArguments(const QString& databaseName) const {
  // -X skips the startup file and ON_ERROR_STOP makes psql exit nonzero on the first error, which
  // the COPY check depends on. Host, port and user are passed only when set, leaving psql's
  // defaults otherwise.
  QStringList args{QStringLiteral("-X"), QStringLiteral("-q"),
                   QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                   QStringLiteral("-d"), databaseName};
  if (!server_.host.isEmpty()) args << QStringLiteral("-h") << server_.host;
  if (server_.port > 0) args << QStringLiteral("-p") << QString::number(server_.port);
  if (!server_.user.isEmpty()) args << QStringLiteral("-U") << server_.user;
  return args;
}

void PostgresRegister::ensure(const QString& sqlitePath, QTextStream& log) const {
  const QString exists = QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?");
  if (onceOn(server_, exists, {databaseName()}).toInt() > 0) return;
  // Loaded under another name and renamed when whole, so a run cut short is started over.
  const QString partial = databaseName() + QStringLiteral("_part");
  // Clears a _part database left by a cut-short run before loading again.
  onceOn(server_, QStringLiteral("DROP DATABASE IF EXISTS ") + partial, {});
  onceOn(server_, QStringLiteral("CREATE DATABASE ") + partial, {});
  log << "copying " << persons_ << " persons into PostgreSQL..." << Qt::endl;
  const double ms = Measure::once([&] {
    DatabaseLocation target = server_;
    target.databaseName = partial;
    {
      // Opening with Missing::Create and closing at once prepares the new database before COPY
      // writes into its t_person.
      QSqlDatabase db =
          Database::open(target, QStringLiteral("bench-load"), Database::Missing::Create);
      db = QSqlDatabase();
      Database::close(QStringLiteral("bench-load"));
    }
    const QString columns = personColumns().join(QLatin1String(", "));
    QProcess reader;
    QProcess writer;
    // sqlite3's standard output feeds psql's standard input. psql's own output is discarded and
    // its errors go to this process's stderr.
    reader.setStandardOutputProcess(&writer);
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.setStandardOutputFile(QProcess::nullDevice());
    // The writer is started before the reader, so the pipe has a consumer when rows begin to flow.
    writer.start(QStringLiteral("psql"),
                 psqlArguments(partial)
                     << QStringLiteral("-c")
                     << QStringLiteral("COPY t_person(%1) FROM STDIN (FORMAT csv)").arg(columns));
    reader.start(QStringLiteral("sqlite3"),
                 {QStringLiteral("-csv"), sqlitePath,
                  QStringLiteral("SELECT %1 FROM t_person ORDER BY 编号").arg(columns)});
    // The reader must finish first. Closing the writer's input then gives psql end of input, so
    // COPY can complete before the wait.
    reader.waitForFinished(-1);
    writer.closeWriteChannel();
    writer.waitForFinished(-1);
    // On failure, the _part database is left behind and dropped by the next run.
    if (reader.exitCode() != 0 || writer.exitCode() != 0)
      throw DatabaseError(QStringLiteral("COPY"), QStringLiteral("copying the register failed"));
    // New persons continue after the copied keys; the planner learns the copied rows.
    QProcess finish;
    finish.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    finish.setStandardOutputFile(QProcess::nullDevice());
    finish.start(QStringLiteral("psql"),
                 psqlArguments(partial)
                     << QStringLiteral("-c")
                     << QStringLiteral("SELECT setval(pg_get_serial_sequence('t_person', '编号'), "
                                       "max(编号)) FROM t_person")
                     << QStringLiteral("-c") << QStringLiteral("VACUUM ANALYZE"));
    // This step's exit code is not read, so only the copy itself can fail the load.
    finish.waitForFinished(-1);
  });
  // The rename happens only after the copy and the finishing step, so the database under the real
  // name is always complete.
  onceOn(server_, QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(partial, databaseName()),
         {});
  log << "copied in " << ms / 1000 << " s" << Qt::endl;
}

double PostgresRegister::psqlMs(const QString& statement) const {
  // psql's own timing of each run in one session: the statement and its answer, without
  // psql's start or the connection's.
  QStringList args = psqlArguments(databaseName());
  // Timing is switched on before the three runs, so each run prints a line of the form "Time: N
  // ms".
  args << QStringLiteral("-c") << QStringLiteral("\\timing on");
  for (int run = 0; run < 3; ++run) args << QStringLiteral("-c") << statement;
  QProcess psql;
  psql.start(QStringLiteral("psql"), args);
  psql.waitForFinished(-1);
  std::vector<double> times;
  static const QRegularExpression time(QStringLiteral("^Time: ([0-9.]+) ms"),
                                       QRegularExpression::MultilineOption);
  auto matches = time.globalMatch(QString::fromUtf8(psql.readAllStandardOutput()));
  while (matches.hasNext()) times.push_back(matches.next().captured(1).toDouble());
  // No timing lines, for example when psql could not connect, gives -1.
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  // The median of three: runs of 12.1, 9.8 and 10.4 ms sort to 9.8, 10.4, 12.1, and index 1 gives
  // 10.4.
  return times[times.size() / 2];
}
