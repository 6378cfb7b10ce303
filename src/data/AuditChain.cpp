/*
 * Hashes and checks the log's chain on both engines. hashOf builds the hash in C++.
 * postgresExpression builds the same text and hash in SQL, so that postgresAppend can hash a line
 * inside its own INSERT once postgresLock's lock is held. verify recomputes each line's hash in 编号
 * order.
 */
#include "data/AuditChain.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlQuery>

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SqlQuery.h"

namespace AuditChain {
namespace {

// The advisory lock's key: "VELMLOG" in ASCII.
constexpr qint64 kLockKey = 0x56454C4D4C4F47;

// Null and invalid values both become a bare '-'. Any other value becomes its byte length, ':' and
// its bytes, so "ab" gives "2:ab" and an empty text gives "0:", which is never taken for Null.
void append(QByteArray& out, const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    out += '-';
    return;
  }
  // A date-time value is written in the same text form that recordAt stores, so it hashes exactly
  // as the stored text would.
  const QByteArray bytes = value.metaType().id() == QMetaType::QDateTime
                               ? AuditLog::timeText(value.toDateTime()).toUtf8()
                               : value.toString().toUtf8();
  out += QByteArray::number(bytes.size());
  out += ':';
  out += bytes;
}

QString field(const QString& expression) {
  // This is the SQL twin of append. A Null expression makes the whole concatenation Null, and
  // coalesce turns that into '-'. octet_length of the UTF-8 bytes matches append's byte count, not
  // the count of characters.
  return QStringLiteral("coalesce(octet_length(convert_to(%1, 'UTF8'))::text || ':' || %1, '-')")
      .arg(expression);
}

}  // namespace

QString hashOf(const QString& previous, const Line& line) {
  QByteArray text;
  append(text, previous);
  append(text, QString::number(line.id));
  for (const QVariant* value : {&line.time, &line.account, &line.action, &line.key, &line.details})
    append(text, *value);
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString postgresExpression(const QString& previous, const QString& id, const QString& time,
                           const QString& account, const QString& action, const QString& key,
                           const QString& details) {
  QStringList fields;
  for (const QString* expression : {&previous, &id, &time, &account, &action, &key, &details})
    fields << field(*expression);
  return QStringLiteral("encode(sha256(convert_to(%1, 'UTF8')), 'hex')")
      .arg(fields.join(QStringLiteral(" || ")));
}

QString postgresLock() {
  return QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kLockKey);
}

QString postgresAppend() {
  // Built once, because its text never changes. The previous hash is '' when the log is empty or
  // when its last line has no 散列, which matches the empty text that hashOf starts the chain with.
  static const QString statement =
      QStringLiteral(
          "WITH previous AS (SELECT coalesce((SELECT 散列 FROM t_log ORDER BY 编号 DESC LIMIT 1), "
          "'') AS h), line AS (SELECT nextval(pg_get_serial_sequence('t_log', '编号')) AS n) "
          "INSERT INTO t_log(编号, 时间, 账号, 操作, 记录, 内容, 散列) "
          "SELECT n, $1::text::timestamp, $2::text, $3::text, $4::text, $5::text, %1 FROM "
          "previous, line")
          .arg(postgresExpression(QStringLiteral("h"), QStringLiteral("n::text"),
                                  QStringLiteral("$1::text"), QStringLiteral("$2::text"),
                                  QStringLiteral("$3::text"), QStringLiteral("$4::text"),
                                  QStringLiteral("$5::text")));
  return statement;
}

Verdict verify(const QSqlDatabase& db) {
  Verdict verdict;
  // PostgreSQL's timestamps read as text in the form the lines were hashed with.
  const QString time = Database::isPostgres(db)
                           ? QStringLiteral("to_char(时间, 'YYYY-MM-DD HH24:MI:SS')")
                           : QStringLiteral("时间");
  // A register not opened for writing since the chain came has no 散列 yet.
  const QString hash =
      Schema::columnsOf(db, QStringLiteral("t_log")).contains(QStringLiteral("散列"))
          ? QStringLiteral("散列")
          : QStringLiteral("NULL");
  QSqlQuery query = Sql::exec(
      db, QStringLiteral("SELECT 编号, %1, 账号, 操作, 记录, 内容, %2 FROM t_log ORDER BY 编号")
              .arg(time, hash));
  // Once a hashed line has been seen, any later line with no hash breaks the chain; it is no
  // longer counted as written before the chain.
  bool chained = false;
  QString previous;
  while (query.next()) {
    ++verdict.lines;
    // After the first break, lines are still counted but no longer checked. lines then covers the
    // whole log, and brokenAt names only the first failure.
    if (verdict.brokenAt) continue;
    const Line line{query.value(0).toLongLong(),
                    query.value(1),
                    query.value(2),
                    query.value(3),
                    query.value(4),
                    query.value(5)};
    const QVariant stored = query.value(6);
    if (stored.isNull()) {
      if (!chained) {
        ++verdict.unchained;
        continue;
      }
      verdict.brokenAt = line.id;
      verdict.reason = QStringLiteral("the line has no hash, though lines before it have");
      continue;
    }
    // Unchained lines leave previous empty, so the first chained line is checked against the empty
    // text.
    chained = true;
    if (hashOf(previous, line) != stored.toString()) {
      verdict.brokenAt = line.id;
      verdict.reason = QStringLiteral(
          "its hash does not match its content and the line before it (this line was edited, "
          "or one before it was edited, removed or moved)");
      continue;
    }
    previous = stored.toString();
  }
  return verdict;
}

}  // namespace AuditChain
