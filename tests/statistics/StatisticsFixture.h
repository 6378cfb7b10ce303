#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

#include "statistics/StatisticsTable.h"

// A small register counted by hand: eight persons with empty, blank and Null values, three
// certificate types (one without a name) and five certificates of registered persons, one of
// a type since deleted, and one of nobody registered.
namespace StatisticsFixture {

// The day ages are counted to.
inline const QDate kToday(2024, 6, 15);

// withIssueTime: t_favour gets the column 办理时间 first, and the certificates their moments.
void fill(const QSqlDatabase& db, bool withIssueTime);
// Adds four persons whose typed ages stand at the edges of the age bands (39, 40, 49, 50), one
// of them holding a certificate, to a register fill() made.
void addAgesAtBandEdges(const QSqlDatabase& db);
// "label persons issued" per row, then "合计 persons issued".
QStringList lines(const StatisticsTable& table);

}  // namespace StatisticsFixture
