#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "persons/PersonRecord.h"

// Reading and writing t_person rows. Every value is bound; text boxes are stored as typed
// (an empty box as the empty string). Every change is logged (AuditLog) with the values before
// and after, in the caller's transaction.
class PersonStore {
 public:
  explicit PersonStore(QSqlDatabase db);

  std::optional<PersonRecord> findById(qint64 id) const;
  // The first person (smallest 编号) with this identity-document number, compared as typed.
  std::optional<PersonRecord> findByIdNumber(const QString& idNumber) const;
  // The first person other than `exceptId` whose number is this one, in any letter case or in
  // its other form (15 or 18 characters).
  std::optional<PersonRecord> findAnotherWithIdNumber(const QString& idNumber,
                                                      qint64 exceptId) const;
  // Adds a person with 是否办理 false; returns the new 编号.
  qint64 insert(const PersonRecord& person) const;
  // Rewrites every panel column of the row; 编号 and 是否办理 stay. False when no row has it;
  // values that change nothing write nothing (and log nothing).
  bool update(qint64 id, const PersonRecord& person) const;
  // False when no row has this 编号.
  bool remove(qint64 id) const;

  static const QString& selectColumns();

 private:
  QSqlDatabase db_;
};
