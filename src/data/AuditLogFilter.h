#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

// Which log lines to show: by account, action and a range of days, any of them left open.
struct AuditLogFilter {
  QString account;  // empty: every account (compared without regard to letter case)
  QString action;   // empty: every action
  QDate from;       // invalid: from the first line
  QDate to;         // invalid: to the last line (the whole day counts)

  // The condition (empty for every line), with a "?" for each of values(), in order.
  QString condition() const;
  // The same as " WHERE ..." (or empty).
  QString whereClause() const;
  QVariantList values() const;
};
