#pragma once

#include <QSqlDatabase>

#include "persons/PersonRecord.h"

// Before a person is stored: a number another person already has is asked about first.
namespace DuplicateNumberQuestion {

// True when the person may be stored: nobody else (other than `exceptId`) has the number, or the
// clerk answered 是 to the question naming that person's 编号 and name.
bool mayStore(const QSqlDatabase& db, const PersonRecord& person, qint64 exceptId = 0);

}  // namespace DuplicateNumberQuestion
