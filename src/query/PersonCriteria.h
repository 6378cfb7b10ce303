#pragma once

#include <QDate>
#include <QString>

// What the clerk asks of the register in the query window, as the controls hold it.
struct PersonCriteria {
  QString name;            // 人员姓名; empty for any
  QString title;           // 人员职称; empty for any
  QString issueState;      // "是" or "否"; any other text for either
  QDate registeredFrom;    // first day of 登记时间, inclusive; invalid for no lower bound
  QDate registeredTo;      // last day of 登记时间, inclusive; invalid for no upper bound
  bool substring = false;  // name and title match anywhere in the value instead of whole
};
