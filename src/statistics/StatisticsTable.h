#pragma once

#include <QList>
#include <QString>

// One group of the statistics: its label, the persons registered in it and the certificates
// issued to them.
struct StatisticsRow {
  QString label;
  qint64 persons = 0;
  qint64 issued = 0;

  bool operator==(const StatisticsRow&) const = default;
};

// The groups in the order they are shown, with the totals over every person counted. A person
// holding certificates of several types counts under each type, so by certificate type (and
// month of issue) the persons of the groups may add up to more than the total.
struct StatisticsTable {
  QList<StatisticsRow> rows;
  qint64 totalPersons = 0;
  qint64 totalIssued = 0;
};
