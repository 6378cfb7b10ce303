#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>

// Which persons the registration report prints: those registered between two days, with keys
// between two numbers, and perhaps only those whose certificate was issued. Every bound is
// optional and includes its edge; with none set the report prints every person.
struct ReportRange {
  QDate registeredFrom;  // 登记时间, invalid for no bound
  QDate registeredTo;
  std::optional<qint64> firstKey;  // 编号
  std::optional<qint64> lastKey;
  bool issuedOnly = false;  // 是否办理

  bool isEmpty() const {
    return !registeredFrom.isValid() && !registeredTo.isValid() && !firstKey && !lastKey &&
           !issuedOnly;
  }

  // The range as a condition on t_person with "?" for its values, in order; empty when the
  // range holds every person.
  struct Condition {
    QString where;
    QVariantList values;
  };
  Condition condition() const;

  // The range in the clerk's words, as the log records a report of it: "全部", or its bounds,
  // such as 登记时间2006-1-1至2006-12-31，编号10起，只含已取证人员.
  QString words() const;
};
