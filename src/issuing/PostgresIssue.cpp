#include "issuing/PostgresIssue.h"

#include "data/AuditLog.h"
#include "data/PostgresHandle.h"
#include "data/SqlQuery.h"

PostgresIssue::PostgresIssue(QSqlDatabase db) : db_(std::move(db)) {}

CertificateIssuer::Outcome PostgresIssue::write(const Record& record) const {
  using Outcome = CertificateIssuer::Outcome;
  // Every part sees the same snapshot, so each later write is gated on the rows the one
  // before it returned. ON CONFLICT waits for another desk's uncommitted issue of the same
  // certificate and then writes nothing, as the unique index on (人员编号, 类型编号) decides.
  static const QString sql = QStringLiteral(
      "WITH kind AS (SELECT 编号 FROM t_type WHERE 类型名称 = $1::citext ORDER BY 编号 LIMIT 1), "
      "added AS (INSERT INTO t_favour(人员编号, 类型编号, 办理时间, 经办人) "
      "SELECT $2::citext, 编号, $3::timestamp, $4::citext FROM kind "
      "ON CONFLICT DO NOTHING RETURNING 1), "
      "marked AS (UPDATE t_person SET 是否办理 = $5::boolean "
      "WHERE 编号 = $6::bigint AND 证件号码 = $2::citext AND EXISTS (SELECT FROM added) "
      "RETURNING 1), "
      "logged AS (INSERT INTO t_log(时间, 账号, 操作, 记录, 内容) "
      "SELECT $3::timestamp, $4::citext, $7::citext, $8::citext, $9::citext FROM marked) "
      "SELECT (SELECT count(*) FROM kind), (SELECT count(*) FROM added), "
      "(SELECT count(*) FROM marked)");
  const QList<QStringList> rows = PostgresHandle::run(
      db_, sql,
      {record.typeName, Sql::text(record.idNumber), record.time, Sql::text(record.account), true,
       record.personId, AuditLog::kIssued, QString::number(record.personId), record.details});
  const QStringList counts = rows.value(0);
  if (counts.value(0).toInt() < 1) return Outcome::UnknownType;
  if (counts.value(1).toInt() < 1) return Outcome::AlreadyIssued;
  // Deleted or renumbered by another desk since the look-up: the issue would belong to nobody.
  if (counts.value(2).toInt() < 1) return Outcome::UnknownPerson;
  return Outcome::Issued;
}
