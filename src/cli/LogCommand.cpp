/*
 * Prints the audit log for the log command. The options fill an AuditLogFilter, the database is
 * opened read-only, and t_log is queried with the filter's where clause and bound values, ordered
 * by 编号 descending. Each row becomes one line of five tab-separated fields. Wrong options end with
 * exit 2, and a failing database ends with exit 1.
 */
#include <QSqlQuery>

#include "cli/Command.h"
#include "data/AuditLog.h"
#include "data/AuditLogFilter.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"

// The log newest first, one tab-separated line each: time, account, action, record, details.
int runLog(CommandContext& context) {
  AuditLogFilter filter;
  const QStringList& args = context.args;
  for (qsizetype i = 0; i < args.size(); ++i) {
    // An option given as the last argument, with no value after it, falls through to the final
    // branch; for example, "log --since" alone reports "unexpected argument --since". When an
    // option is repeated, its later value wins.
    if (args[i] == QLatin1String("--since") && i + 1 < args.size()) {
      filter.from = DateText::parse(args[++i]);
      if (!filter.from.isValid()) {
        context.err << "error: not a date: " << args[i] << '\n';
        return 2;
      }
    } else if (args[i] == QLatin1String("--user") && i + 1 < args.size()) {
      filter.account = args[++i];
    } else if (args[i] == QLatin1String("--kind") && i + 1 < args.size()) {
      filter.action = args[++i];
      // The kind must match one of AuditLog::actions() exactly, so a misspelt kind lists the valid
      // ones instead of quietly selecting no lines.
      if (!AuditLog::actions().contains(filter.action)) {
        context.err << "error: no such kind of line: " << filter.action
                    << "\nkinds: " << AuditLog::actions().join(QLatin1Char(' ')) << '\n';
        return 2;
      }
    } else {
      context.err << "error: unexpected argument " << args[i] << '\n';
      return 2;
    }
  }
  const QString connection = QStringLiteral("velmora-cli-log");
  try {
    const QSqlDatabase db = Database::open(context.location, connection, Database::Missing::Refuse,
                                           Database::Access::ReadOnly);
    // A database never opened for writing since the log came has no lines yet.
    if (Schema::hasLog(db)) {
      // The filter's clause and its values come from the same filter, so each placeholder gets its
      // value.
      QSqlQuery query = Sql::exec(db,
                                  QStringLiteral("SELECT 时间, 账号, 操作, 记录, 内容 FROM t_log") +
                                      filter.whereClause() + QStringLiteral(" ORDER BY 编号 DESC"),
                                  filter.values());
      while (query.next()) {
        const QVariant time = query.value(0);
        // The time can come back as a QDateTime, which is formatted the log's way, or as some
        // other value, which is printed as it converts to text.
        context.out << (time.metaType().id() == QMetaType::QDateTime
                            ? AuditLog::timeText(time.toDateTime())
                            : time.toString());
        // Columns 1 to 4 follow in SELECT order: account, action, record, details.
        for (int i = 1; i < 5; ++i) context.out << '\t' << query.value(i).toString();
        context.out << '\n';
      }
    }
    Database::close(connection);
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
    return 1;
  }
  return 0;
}
