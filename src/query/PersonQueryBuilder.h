#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

#include "data/NameGrams.h"
#include "data/ShortNameIndex.h"
#include "query/PersonCriteria.h"

// Turns the query window's criteria into one condition on t_person. Typed text only ever
// travels as a bound value, so quotes, % and _ are searched as the characters themselves.
class PersonQueryBuilder {
 public:
  struct Condition {
    QString where;        // with "?" placeholders; empty when nothing restricts the rows
    QVariantList values;  // one per placeholder, in order (QDate for dates)
    // The days of registration it keeps to (invalid: that end open).
    QDate registeredFrom, registeredTo;
    // The criteria in the clerk's words, as the log records an export of them ("全部" for
    // every person).
    QString words;
  };

  // nameIndex: the database's name index (NameGrams::index), which a search for part of a
  // name of three or more characters then uses; shortIndex (ShortNameIndex::of) the same for
  // one or two characters.
  static Condition build(const PersonCriteria& criteria,
                         NameGrams::Index nameIndex = NameGrams::Index::None,
                         ShortNameIndex::Kind shortIndex = ShortNameIndex::Kind::None);
  // The criteria in the clerk's words: "全部", or what restricts the persons, such as
  // 姓名包含“张”，是否办理：是，登记时间2006-1-1至2006-12-31.
  static QString describe(const PersonCriteria& criteria);
  // A LIKE pattern matching values that contain `text`, with the escape character '\'.
  static QString containsPattern(const QString& text);
};
