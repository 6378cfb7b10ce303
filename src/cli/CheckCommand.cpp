/*
 * Implements the check command: it gathers problems from several independent checks and exits with
 * 1 when any exist. For SQLite, a location on a network share is recorded as a problem before the
 * database is opened. The schema check, the comparison of kept statistics with the register and
 * the log-chain verification each add to the problem list; the log check also adds notes. With
 * --repair-counts the database opens for writing and the statistics are rebuilt before they are
 * compared.
 */
#include "cli/Command.h"
#include "data/AuditChain.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/NetworkShare.h"
#include "data/RegisterCounts.h"
#include "data/Schema.h"

namespace {

// The groupings of `stats --by` a kind of kept counts answers.
QString groupingsOf(const QString& kind) {
  // Kinds are compared case-sensitively (t and T differ), and any kind not listed falls to the
  // totals.
  if (kind == QLatin1String("d")) return QStringLiteral("district");
  if (kind == QLatin1String("s")) return QStringLiteral("sex");
  if (kind == QLatin1String("t")) return QStringLiteral("title");
  if (kind == QLatin1String("i")) return QStringLiteral("registered, issued");
  if (kind == QLatin1String("a")) return QStringLiteral("age");
  if (kind == QLatin1String("T")) return QStringLiteral("type");
  if (kind == QLatin1String("M")) return QStringLiteral("issued-month");
  return QStringLiteral("type, issued-month (totals)");
}

QString describe(const RegisterCounts::Difference& difference) {
  // An empty month is shown as (none). For kind d with 10 kept and 12 counted persons, the text
  // names district and then the four counts in the order kept persons, kept certificates, counted
  // persons, counted certificates.
  return QStringLiteral(
             "kept statistics differ from the register, first by %1 for the month of "
             "registration %2 (value \"%3\"): kept %4 persons and %5 certificates, the register "
             "holds %6 and %7; velmora-cli check --repair-counts counts them anew")
      .arg(groupingsOf(difference.kind),
           difference.month.isEmpty() ? QStringLiteral("(none)") : difference.month,
           difference.value)
      .arg(difference.keptPersons)
      .arg(difference.keptCertificates)
      .arg(difference.countedPersons)
      .arg(difference.countedCertificates);
}

// The log's chain: a problem at the first line that breaks it, notes for what it cannot show.
void checkLog(const QSqlDatabase& db, QStringList& problems, QStringList& notes) {
  // A database without a log table adds neither a problem nor a note.
  if (!Schema::hasLog(db)) return;
  const AuditChain::Verdict verdict = AuditChain::verify(db);
  // Only the first break is reported, with its 编号 and reason; an intact chain becomes a note with
  // its line count instead.
  if (verdict.brokenAt)
    problems << QStringLiteral("the log's chain breaks at line %1 (编号): %2")
                    .arg(*verdict.brokenAt)
                    .arg(verdict.reason);
  else
    notes << QStringLiteral("log: %1 lines, the chain is intact").arg(verdict.lines);
  // Unchained lines give a note whether or not the chain breaks.
  if (verdict.unchained > 0)
    notes << QStringLiteral(
                 "note: the first %1 log lines were written before lines were "
                 "chained and cannot be verified")
                 .arg(verdict.unchained);
  // This note is added only when the database is not Postgres.
  if (!Database::isPostgres(db))
    notes << QStringLiteral(
        "note: anyone who can write the database file can change it, the log included; the "
        "log's chain shows that a line was changed or removed, it cannot prevent it");
}

}  // namespace

// One line per problem; exit 0 only when there is none. --repair-counts first counts the kept
// statistics anew from the register.
int runCheck(CommandContext& context) {
  bool repair = false;
  // Any argument other than --repair-counts is a usage error with exit 2; repeating the flag is
  // accepted.
  for (const QString& arg : context.args) {
    if (arg != QLatin1String("--repair-counts")) {
      context.err << "usage: velmora-cli check [--repair-counts]\n";
      return 2;
    }
    repair = true;
  }
  const QString connection = QStringLiteral("velmora-cli-check");
  QStringList problems;
  QStringList notes;
  // The share is recorded as a problem, but checking goes on.
  if (context.location.engine == DatabaseLocation::Engine::Sqlite)
    if (const auto share = NetworkShare::holding(context.location.path))
      problems << NetworkShare::refusal(context.location.path, *share);
  try {
    QSqlDatabase db =
        Database::open(context.location, connection, Database::Missing::Refuse,
                       repair ? Database::Access::ReadWrite : Database::Access::ReadOnly);
    if (repair) {
      RegisterCounts::rebuild(db);
      context.out << "repaired: the kept statistics are counted anew from the register\n";
    }
    problems += Schema::check(db);
    // Only the first difference found is reported.
    if (const auto difference = RegisterCounts::firstDifference(db))
      problems << describe(*difference);
    checkLog(db, problems, notes);
    // The handle is reset first, so no QSqlDatabase refers to the named connection when it is
    // closed.
    db = QSqlDatabase();
    Database::close(connection);
  } catch (const DatabaseError& error) {
    // A DatabaseError ends the command with 1 before any collected problems are printed.
    context.err << "error: " << error.message() << '\n';
    return 1;
  }
  for (const QString& problem : problems) context.out << "problem: " << problem << '\n';
  for (const QString& note : notes) context.out << note << '\n';
  // Notes never change the exit code; only problems do.
  if (!problems.isEmpty()) return 1;
  context.out << "ok: " << context.location.display() << '\n';
  return 0;
}
