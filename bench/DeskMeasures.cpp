// Several desks issuing certificates at once on a shared server, against pgbench sending the
// same statements with the same number of clients in the same run.
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "BenchMeasures.h"
#include "PostgresRegister.h"
#include "data/AuditChain.h"
#include "data/Database.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "issuing/CertificateIssuer.h"

namespace Bench {
namespace {

int deskSeconds() {
  const int seconds = qEnvironmentVariableIntValue("VELMORA_BENCH_DESK_SECONDS");
  return seconds > 0 ? seconds : 10;
}

// Every how many persons the desks take one: some 20,000 persons in all.
int deskStride(int persons) {
  return std::max(1, persons / 20000);
}

// The identity numbers the desks issue to, each desk its own share, so no two desks ever meet
// on one certificate (that is the desks test's matter, not speed's).
QStringList deskNumbers(const QSqlDatabase& db, int persons) {
  QSqlQuery query = Sql::exec(
      db, QStringLiteral("SELECT 证件号码 FROM t_person WHERE 编号 % ? = 0 ORDER BY 编号"),
      {deskStride(persons)});
  QStringList numbers;
  while (query.next()) numbers << query.value(0).toString();
  return numbers;
}

QString newType(const QSqlDatabase& db, const QString& purpose) {
  const QString type = QStringLiteral("%1%2").arg(purpose).arg(QDateTime::currentMSecsSinceEpoch());
  Sql::exec(db, QStringLiteral("INSERT INTO t_type(类型名称) VALUES(?)"), {type});
  return type;
}

// Issues per second of `desks` desks, each with its own connection, looking the person up by
// number and issuing as the issuing window does, for a fixed time.
double programRate(const DatabaseLocation& location, const QStringList& numbers, int desks,
                   const QString& type) {
  std::atomic<qint64> issued{0};
  std::atomic<int> ready{0};
  std::atomic<bool> start{false}, stop{false};
  std::vector<std::thread> threads;
  for (int desk = 0; desk < desks; ++desk) {
    threads.emplace_back([&, desk] {
      const QString name = QStringLiteral("desk-%1").arg(desk);
      {
        const QSqlDatabase db = Database::open(location, name);
        const CertificateIssuer issuer(db);
        // As pgbench counts without its connections' start, so do the desks.
        ++ready;
        while (!start) std::this_thread::yield();
        for (qsizetype i = desk; i < numbers.size() && !stop; i += desks) {
          const auto person = issuer.lookUp(numbers.at(i));
          if (person && issuer.issue(person->id, person->idNumber, type) ==
                            CertificateIssuer::Outcome::Issued)
            ++issued;
        }
      }
      Database::close(name);
    });
  }
  while (ready < desks) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  QElapsedTimer timer;
  timer.start();
  start = true;
  while (timer.elapsed() < deskSeconds() * 1000LL)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  const double seconds = double(timer.elapsed()) / 1000.0;
  for (std::thread& thread : threads) thread.join();
  return double(issued) / seconds;
}

// The statements one issue sends on PostgreSQL, in order, as a pgbench script: the look-up by
// number, then in one transaction the certificate, the person's mark, the log's lock and the
// log's chained line (the log's statements are the program's own, their values bound).
QString pgbenchScript(const QString& type, int persons) {
  QString append = AuditChain::postgresAppend();
  const QStringList values{QStringLiteral(":now"), QStringLiteral("'pgbench'"),
                           QStringLiteral("'办理优惠证'"), QStringLiteral(":pid"),
                           QStringLiteral(":number")};
  for (int i = values.size(); i >= 1; --i)
    append.replace(QStringLiteral("$%1").arg(i), values.at(i - 1));
  return QStringLiteral(
             "\\set pid random(1, %2 / %3) * %3\n"
             "SELECT 证件号码 AS number, localtimestamp(0)::text AS now FROM "
             "t_person WHERE 编号 = :pid \\gset\n"
             "SELECT * FROM t_person WHERE 证件号码 = :number::citext ORDER BY 编号 LIMIT 1;\n"
             "BEGIN;\n"
             "WITH kind AS (SELECT 编号 FROM t_type WHERE 类型名称 = '%1'::citext ORDER BY 编号 "
             "LIMIT 1), person AS (SELECT 1 FROM t_person WHERE 编号 = :pid AND 证件号码 = "
             ":number::citext FOR NO KEY UPDATE), added AS (INSERT INTO t_favour(人员编号, "
             "类型编号, 办理时间, 经办人) SELECT :number::citext, kind.编号, :now::timestamp, "
             "'pgbench'::citext FROM kind, person ON CONFLICT DO NOTHING RETURNING 1) SELECT "
             "(SELECT count(*) FROM kind), (SELECT count(*) FROM person), (SELECT count(*) FROM "
             "added);\n"
             "WITH marked AS (UPDATE t_person SET 是否办理 = true WHERE 编号 = :pid AND 证件号码 "
             "= :number::citext RETURNING 1) SELECT count(*) FROM marked;\n"
             "%4;\n"
             "%5;\n"
             "COMMIT;\n")
      .arg(type)
      .arg(persons)
      .arg(deskStride(persons))
      .arg(AuditChain::postgresLock(), append);
}

// Transactions per second pgbench reports for the script with `clients` clients; -1 when it
// could not run.
double pgbenchRate(const DatabaseLocation& location, const QString& script, int clients) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("issue.sql"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return -1;
  file.write(script.toUtf8());
  file.close();
  // Extended protocol with bound values, as the program sends its statements.
  QStringList args{QStringLiteral("-n"),
                   QStringLiteral("-M"),
                   QStringLiteral("extended"),
                   QStringLiteral("-c"),
                   QString::number(clients),
                   QStringLiteral("-j"),
                   QString::number(clients),
                   QStringLiteral("-T"),
                   QString::number(deskSeconds()),
                   QStringLiteral("-f"),
                   path};
  if (!location.host.isEmpty()) args << QStringLiteral("-h") << location.host;
  if (location.port > 0) args << QStringLiteral("-p") << QString::number(location.port);
  if (!location.user.isEmpty()) args << QStringLiteral("-U") << location.user;
  args << location.databaseName;
  QProcess pgbench;
  pgbench.start(QStringLiteral("pgbench"), args);
  if (!pgbench.waitForFinished(-1) || pgbench.exitStatus() != QProcess::NormalExit ||
      pgbench.exitCode() != 0) {
    fprintf(stderr, "pgbench failed: %s\n", pgbench.readAllStandardError().constData());
    return -1;
  }
  // "tps = 1234.5 (without initial connection time)"
  for (const QString& line : QString::fromUtf8(pgbench.readAllStandardOutput()).split(u'\n'))
    if (line.startsWith(QLatin1String("tps = "))) return line.section(u' ', 2, 2).toDouble();
  return -1;
}

}  // namespace

Results measureDesks(int persons) {
  Results results;
  const auto server = PostgresRegister::server();
  if (!server) return results;
  const PostgresRegister registered(*server, persons);
  QTextStream log(stderr);
  registered.ensure(registerPath(persons), log);  // when this group runs alone
  const DatabaseLocation location = registered.location();
  Session::setAccount(QStringLiteral("基准测试"));
  for (const int desks : {8, 10}) {
    // New types each time, so every issue is a new certificate.
    QStringList numbers;
    QString programType, pgbenchType;
    {
      const QSqlDatabase db = Database::open(location, QStringLiteral("desks"));
      numbers = deskNumbers(db, persons);
      programType = newType(db, QStringLiteral("基准多窗口"));
      pgbenchType = newType(db, QStringLiteral("基准pgbench"));
    }
    Database::close(QStringLiteral("desks"));
    const QString key = QStringLiteral("desks%1_").arg(desks);
    results[key + QStringLiteral("program_per_s")] =
        programRate(location, numbers, desks, programType);
    results[key + QStringLiteral("pgbench_per_s")] =
        pgbenchRate(location, pgbenchScript(pgbenchType, persons), desks);
  }
  return results;
}

}  // namespace Bench
