#pragma once

#include <QString>
#include <QVariantList>

#include "query/PersonCriteria.h"

// Turns the query window's criteria into one condition on t_person. Typed text only ever
// travels as a bound value, so quotes, % and _ are searched as the characters themselves.
class PersonQueryBuilder {
 public:
  struct Condition {
    QString where;        // with "?" placeholders; empty when nothing restricts the rows
    QVariantList values;  // one per placeholder, in order (QDate for dates)
  };

  // With `nameTrigrams` (the database keeps t_person_name_trigrams), a substring search for a
  // name of three or more characters first narrows the rows through that index.
  static Condition build(const PersonCriteria& criteria, bool nameTrigrams = false);
  // A LIKE pattern matching values that contain `text`, with the escape character '\'.
  static QString containsPattern(const QString& text);
};
