#include "issuing/PostgresIssue.h"

#include "data/AuditChain.h"
#include "data/AuditLog.h"
#include "data/PostgresHandle.h"
#include "data/SqlQuery.h"

PostgresIssue::PostgresIssue(QSqlDatabase db) : db_(std::move(db)) {}

CertificateIssuer::Outcome PostgresIssue::write(const Record& record) const {
  using Outcome = CertificateIssuer::Outcome;
  // ON CONFLICT waits for another desk's uncommitted issue of the same certificate and then
  // writes nothing, as the unique index on (人员编号, 类型编号) decides. The person's row is
  // locked first, as an edit of the person locks it before its counts are kept: taken the
  // other way round, an issue and an edit of one person could each wait for the other.
  static const QString add = QStringLiteral(
      "WITH kind AS (SELECT 编号 FROM t_type WHERE 类型名称 = $1::citext ORDER BY 编号 LIMIT 1), "
      "person AS (SELECT 1 FROM t_person WHERE 编号 = $5::bigint AND 证件号码 = $2::citext FOR NO "
      "KEY UPDATE), "
      "added AS (INSERT INTO t_favour(人员编号, 类型编号, 办理时间, 经办人) "
      "SELECT $2::citext, kind.编号, $3::timestamp, $4::citext FROM kind, person "
      "ON CONFLICT DO NOTHING RETURNING 1) "
      "SELECT (SELECT count(*) FROM kind), (SELECT count(*) FROM person), "
      "(SELECT count(*) FROM added)");
  // The person is marked by a statement of its own: the register's counts are kept by
  // triggers at the end of each statement, and those of a certificate count it with its
  // person as that statement leaves the person.
  // The log line comes last, after every lock of the person and of the counts is held.
  static const QString mark = QStringLiteral(
      "WITH marked AS (UPDATE t_person SET 是否办理 = $1::boolean "
      "WHERE 编号 = $2::bigint AND 证件号码 = $3::citext RETURNING 1) "
      "SELECT count(*) FROM marked");
  const QStringList added = PostgresHandle::run(db_, add,
                                                {record.typeName, Sql::text(record.idNumber),
                                                 AuditLog::timeText(record.time),
                                                 Sql::text(record.account), record.personId})
                                .value(0);
  if (added.value(0).toInt() < 1) return Outcome::UnknownType;
  // Deleted or renumbered by another desk since the look-up: the issue would belong to nobody.
  if (added.value(1).toInt() < 1) return Outcome::UnknownPerson;
  if (added.value(2).toInt() < 1) return Outcome::AlreadyIssued;
  // With the log's lock and line in the same round trip; the caller rolls the line back with
  // the rest when the person was not marked.
  const QList<QList<QStringList>> marked = PostgresHandle::runTogether(
      db_, {{mark, {true, record.personId, Sql::text(record.idNumber)}},
            {AuditChain::postgresLock(), {}},
            {AuditChain::postgresAppend(),
             {AuditLog::timeText(record.time), Sql::text(record.account), AuditLog::kIssued,
              QString::number(record.personId), Sql::text(record.details)}}});
  if (marked.value(0).value(0).value(0).toInt() < 1) return Outcome::UnknownPerson;
  return Outcome::Issued;
}
