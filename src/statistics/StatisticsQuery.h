#pragma once

#include <QDate>
#include <QSqlDatabase>

#include "statistics/Grouping.h"
#include "statistics/StatisticsTable.h"

// Counts the persons registered and the certificates issued to them, by one grouping, over the
// persons registered from one day to another (both included; an invalid day leaves that side
// open). The database does the counting, in grouped statements; here the groups only get their
// labels and order. Empty and Null values make one group of their own (未填). A certificate
// counts for the persons whose 证件号码 it records.
//
// Age band: the typed 人员年龄 when it is a whole number, otherwise the full years from
// 出生年月 to `today`; neither known, or a birth day after today, is 未知.
//
// Where the database keeps its counts (RegisterCounts), whole months of registration are read
// from them, and only the days of a month the range takes in part, and the persons born in a
// month in which an age band begins or ends today, from the register.
class StatisticsQuery {
 public:
  enum class Source {
    Counts,    // the kept counts where the database has them
    Register,  // the register alone
  };

  explicit StatisticsQuery(QSqlDatabase db, Source source = Source::Counts);

  StatisticsTable count(Grouping grouping, const QDate& from = {}, const QDate& to = {},
                        const QDate& today = QDate::currentDate()) const;

  // The labels of groups without a value.
  static QString notFilled();            // 未填
  static QString unknown();              // 未知
  static QString notIssued();            // 未办理
  static QString issued();               // 已办理
  static const QStringList& ageBands();  // the four bands, youngest first

 private:
  QSqlDatabase db_;
  Source source_;
};
