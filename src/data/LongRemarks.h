#pragma once

#include <QSqlDatabase>
#include <QString>

// A partial index over the persons whose remarks may need more than the report's two lines
// (long or with a line break), so the report finds those few without reading every remark.
// The planner takes a partial index only for a condition written exactly as the index's, so
// the condition lives here alone.
namespace LongRemarks {

// Remarks of this length or less, without a line break (CR, LF, U+2028, U+2029), never need
// more than two lines.
inline constexpr int kShortLength = 40;

// The condition, for this database's engine.
QString condition(const QSqlDatabase& db);

// Creates the index where it is missing. Returns false, leaving the database as it was, when
// that cannot be done now (locked, read-only): the condition then reads every remark.
bool ensure(const QSqlDatabase& db);

}  // namespace LongRemarks
