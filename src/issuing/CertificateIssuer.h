#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "persons/PersonRecord.h"

// Finding a person by identity-document number and recording the issue of a favour
// certificate to them. Every value is bound, so quotes in a number or a name are plain text.
class CertificateIssuer {
 public:
  enum class Outcome {
    Issued,         // the t_favour row is added and the person marked
    AlreadyIssued,  // t_favour already holds this number with this type; nothing written
    UnknownType,    // the name names no t_type row; nothing written
    UnknownPerson,  // the person no longer carries that number; nothing written
  };

  explicit CertificateIssuer(QSqlDatabase db);

  // The first person (smallest 编号) with this identity-document number as typed or, when none
  // has it, in its other form (15 or 18 characters), so an old record is found by a new card.
  std::optional<PersonRecord> lookUp(const QString& idNumber) const;
  // The 编号 of the first type with this name; none for an empty name.
  std::optional<qint64> typeNumber(const QString& typeName) const;
  // Records the issue of the named type to person `personId`, who must still carry
  // `idNumber`: the t_favour row and the person's 是否办理 are written together or not at all.
  // The same number with the same type counts as already issued, also when another desk
  // records it at the same moment.
  Outcome issue(qint64 personId, const QString& idNumber, const QString& typeName) const;

 private:
  QSqlDatabase db_;
};
