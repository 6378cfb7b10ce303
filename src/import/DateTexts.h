#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <vector>

// The short date text of each day a workbook's cells hold. Sheets repeat their dates, so one
// text per day is made and shared by every cell; the days of 1900 to 2099 are found by
// position, without hashing.
class DateTexts {
 public:
  QString text(const QDate& date);

 private:
  std::vector<QString> near_;
  QHash<qint64, QString> far_;
};
