#pragma once

#include <QSqlDatabase>

// Whether t_favour has the column 办理时间 (the moment of each issue). Registers made before it
// lack it; the answer is read once per opened connection.
namespace IssueTimeColumn {

bool exists(const QSqlDatabase& db);

}  // namespace IssueTimeColumn
