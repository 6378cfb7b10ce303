#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

// The log's chain: each line's 散列 is the SHA-256 (lower-case hex) of the 散列 of the line
// before it (the empty text for the first chained line) and of the line's own 编号, 时间, 账号,
// 操作, 记录 and 内容. A line edited, removed or moved no longer matches what follows it. The
// fields are encoded without ambiguity: each as its UTF-8 length, ':' and its bytes, a Null as
// '-'; the time as 'yyyy-MM-dd HH:mm:ss'.
namespace AuditChain {

struct Line {
  qint64 id = 0;
  QVariant time;  // text or date-time; Null in lines that had none
  QVariant account;
  QVariant action;
  QVariant key;
  QVariant details;
};

QString hashOf(const QString& previous, const Line& line);

// PostgreSQL: the expression of hashOf over SQL texts (each a text expression, all but
// `previous` possibly Null), for a line written in one statement.
QString postgresExpression(const QString& previous, const QString& id, const QString& time,
                           const QString& account, const QString& action, const QString& key,
                           const QString& details);

// PostgreSQL: appending a line takes two statements, to be run one after the other in the
// line's transaction: the lock that puts the desks' lines one after another (held to the end
// of the transaction), then the line itself with $1 time ('yyyy-MM-dd HH:mm:ss'), $2 account,
// $3 action, $4 record and $5 details. The line is read before it once the lock is held (a
// statement sees what was committed when it began), and gets its 编号 there, so 编号 order is
// the chain's order.
QString postgresLock();
QString postgresAppend();

struct Verdict {
  qint64 lines = 0;
  qint64 unchained = 0;  // lines written before the chain (散列 Null), all before the first chained
  std::optional<qint64> brokenAt;  // 编号 of the first line that does not match
  QString reason;                  // why, in a few words
};

// Reads the whole log in order of 编号 and checks every line against the one before it.
Verdict verify(const QSqlDatabase& db);

}  // namespace AuditChain
