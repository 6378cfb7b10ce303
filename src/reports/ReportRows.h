#pragma once

#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVector>
#include <optional>
#include <vector>

#include "reports/ReportRange.h"

// One person as the report prints it: the texts of the eighteen fields, in field order.
using ReportPerson = QStringList;

// Reads the persons of a range of t_person for the report, in key order, without ever holding
// the whole table: the number of persons from a count, a page's persons by key (or by position
// when the page is reached by a jump), and all of them through one forward-only cursor. A range
// of days or of issued persons is scattered over the keys: its keys are read once, in the order
// their condition's index gives them, and pages then read their persons by key.
class ReportRows {
 public:
  explicit ReportRows(QSqlDatabase db, const ReportRange& range = {});

  // Reads another range from the next reload() on.
  void setRange(const ReportRange& range);
  // Counts the persons and forgets what earlier reads learnt about key positions.
  qint64 reload();
  qint64 count() const { return count_; }
  // The remarks long enough or broken into lines so that they may need more than a block's
  // two lines, by position in key order. Found through their own index, not by reading every
  // remark.
  QMap<qint64, QString> longRemarks() const;
  // The persons at positions [first, first + n) in key order.
  QVector<ReportPerson> range(qint64 first, int n);

  // Every person of the range in key order, one at a time.
  class Cursor {
   public:
    explicit Cursor(const QSqlDatabase& db, const ReportRange& range = {});
    // The persons of rows' range, through its keys when it has read them.
    explicit Cursor(const ReportRows& rows);
    bool next(ReportPerson& person);

   private:
    bool nextBatch();

    QSqlQuery query_;
    const ReportRows* rows_ = nullptr;  // reading its keys a batch at a time
    qint64 nextKey_ = 0;                // the position of the next batch's first key
  };

  // The printed form of one row of the report's select list (from its second column on).
  static ReportPerson personFrom(const QSqlQuery& query);
  // The select list: the key, then the eighteen printed columns.
  static QString selectList();

 private:
  // "WHERE" with the range's condition and `more`, each of which may be empty.
  QString where(const QString& more = {}) const;
  QVariantList values(const QVariantList& more = {}) const;
  // The persons with these keys, in key order.
  QSqlQuery byKeys(qint64 first, int n) const;

  // Whether the range is read through its keys (see above), and those keys in order.
  bool keyed_ = false;
  bool keysRead_ = false;
  std::vector<qint64> keys_;

  QSqlDatabase db_;
  ReportRange::Condition range_;
  qint64 count_ = 0;
  // The smallest key, when the range's keys run without gaps.
  std::optional<qint64> firstKey_;
  // Position -> key of the person just before it, learnt from earlier reads.
  QHash<qint64, qint64> keyBefore_;
};
