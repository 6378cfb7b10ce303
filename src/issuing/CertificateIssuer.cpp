#include "issuing/CertificateIssuer.h"

#include <QSqlQuery>
#include <QVariant>

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/IdentityNumber.h"
#include "data/Session.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"
#include "issuing/PostgresIssue.h"
#include "persons/PersonStore.h"

CertificateIssuer::CertificateIssuer(QSqlDatabase db) : db_(std::move(db)) {}

std::optional<PersonRecord> CertificateIssuer::lookUp(const QString& typed) const {
  // Numbers are stored without blanks around them, so a number typed with some still finds.
  const QString idNumber = typed.trimmed();
  const PersonStore persons(db_);
  if (auto person = persons.findByIdNumber(idNumber)) return person;
  for (const QString& form : IdentityNumber::otherForms(idNumber))
    if (auto person = persons.findByIdNumber(form)) return person;
  return std::nullopt;
}

std::optional<qint64> CertificateIssuer::typeNumber(const QString& typeName) const {
  // An empty box means nothing was chosen, even if some type was saved without a name.
  if (typeName.isEmpty()) return std::nullopt;
  const QVariant number = Sql::scalar(
      db_, QStringLiteral("SELECT 编号 FROM t_type WHERE 类型名称 = ? ORDER BY 编号 LIMIT 1"),
      {typeName});
  if (!number.isValid() || number.isNull()) return std::nullopt;
  return number.toLongLong();
}

CertificateIssuer::Outcome CertificateIssuer::issue(qint64 personId, const QString& idNumber,
                                                    const QString& typeName) const {
  const PostgresIssue::Record record{
      .personId = personId,
      .idNumber = idNumber,
      .typeName = typeName,
      .time = QDateTime::currentDateTime(),
      .account = Session::account(),
      .details = QStringLiteral("证件号码=%1; 类型=%2").arg(idNumber, typeName),
  };
  if (Database::isPostgres(db_)) {
    // As in typeNumber: an empty box means nothing was chosen.
    if (typeName.isEmpty()) return Outcome::UnknownType;
    Transaction transaction(db_);
    const Outcome outcome = PostgresIssue(db_).write(record);
    if (outcome == Outcome::Issued) transaction.commit();
    return outcome;
  }

  const std::optional<qint64> type = typeNumber(typeName);
  if (!type) return Outcome::UnknownType;

  Transaction transaction(db_);
  // The unique index on (人员编号, 类型编号) is the one test of a repeated issue, so two desks
  // issuing the same certificate at once cannot both succeed. A repeat writes no row rather
  // than failing: a failed statement aborts a PostgreSQL transaction, which then cannot even
  // free the statement, so every refusal left one behind in the session and an error in the
  // server's log.
  QSqlQuery insert = Sql::exec(
      db_,
      QStringLiteral(
          "INSERT INTO t_favour(人员编号, 类型编号, 办理时间, 经办人) VALUES(?, ?, ?, ?) "
          "ON CONFLICT DO NOTHING"),
      {Sql::text(idNumber), *type, AuditLog::timeText(record.time), Sql::text(record.account)});
  if (insert.numRowsAffected() < 1) return Outcome::AlreadyIssued;
  QSqlQuery mark = Sql::exec(
      db_, QStringLiteral("UPDATE t_person SET 是否办理 = ? WHERE 编号 = ? AND 证件号码 = ?"),
      {true, personId, Sql::text(idNumber)});
  // Deleted or renumbered by another desk since the look-up: the issue would belong to nobody.
  if (mark.numRowsAffected() < 1) return Outcome::UnknownPerson;
  AuditLog(db_).recordAt(record.time, record.account, AuditLog::kIssued, QString::number(personId),
                         record.details);
  transaction.commit();
  return Outcome::Issued;
}
