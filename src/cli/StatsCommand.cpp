/*
 * Parses the stats command's options, opens the register read-only, counts one grouping over an
 * optional range of days and prints the result as tab-separated text. The option loop shares its
 * index with option(), which moves it past a value given as a separate argument. A bad option or
 * date ends with exit code 2, and a database error ends with 1.
 */
#include <QStringList>

#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "statistics/StatisticsQuery.h"

namespace {

QString groupingKeys() {
  QStringList keys;
  for (Grouping grouping : Groupings::all()) keys << Groupings::key(grouping);
  return keys.join(QStringLiteral(", "));
}

// The value of `--name VALUE` or `--name=VALUE` at args[i]; advances i past it.
bool option(const QStringList& args, qsizetype& i, const QString& name, QString* value) {
  const QString& arg = args.at(i);
  // A "--by" given as the last argument has no value. It fails both tests here, and the loop then
  // reports it as an unexpected argument.
  if (arg == name && i + 1 < args.size()) {
    *value = args.at(++i);
    return true;
  }
  if (arg.startsWith(name + QLatin1Char('='))) {
    *value = arg.mid(name.size() + 1);
    return true;
  }
  return false;
}

bool readDay(const QString& text, QDate* day, QTextStream& err) {
  *day = DateText::parse(text);
  if (DateText::isStorable(*day)) return true;
  err << "error: not a date: " << text << '\n';
  return false;
}

}  // namespace

// Prints the counts of one grouping as tab-separated lines: a heading, one line a group, the
// totals.
int runStats(CommandContext& context) {
  Grouping grouping = Grouping::CertificateType;
  // These stay invalid QDates when their option is absent, and are passed on to count in that
  // state.
  QDate from, to;
  const QStringList& args = context.args;
  for (qsizetype i = 0; i < args.size(); ++i) {
    QString value;
    if (option(args, i, QStringLiteral("--by"), &value)) {
      const auto chosen = Groupings::fromKey(value);
      if (!chosen) {
        context.err << "error: unknown grouping " << value << " (one of " << groupingKeys()
                    << ")\n";
        return 2;
      }
      grouping = *chosen;
    } else if (option(args, i, QStringLiteral("--from"), &value)) {
      if (!readDay(value, &from, context.err)) return 2;
    } else if (option(args, i, QStringLiteral("--to"), &value)) {
      if (!readDay(value, &to, context.err)) return 2;
    } else {
      context.err << "error: unexpected argument " << args.at(i) << '\n';
      return 2;
    }
  }
  const QString connection = QStringLiteral("velmora-cli-stats");
  StatisticsTable table;
  try {
    QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse,
                                     Database::Access::ReadOnly);
    table = StatisticsQuery(db).count(grouping, from, to);
    // Releases this copy of the connection before Database::close, so no handle to the named
    // connection is still held when it is closed.
    db = QSqlDatabase();
    Database::close(connection);
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
    return 1;
  }
  // The heading line gives the grouping's caption and then the two count columns. The last line
  // gives the totals under its own label.
  context.out << Groupings::caption(grouping) << "\t登记人数\t办证数\n";
  for (const StatisticsRow& row : table.rows)
    context.out << row.label << '\t' << row.persons << '\t' << row.issued << '\n';
  context.out << "合计\t" << table.totalPersons << '\t' << table.totalIssued << '\n';
  return 0;
}
