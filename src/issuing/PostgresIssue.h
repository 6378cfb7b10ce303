#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include "issuing/CertificateIssuer.h"

// One certificate issue on a PostgreSQL server in two round trips: the t_favour row, then the
// person's 是否办理 with the log line (its lock, then the line) one after the other, each
// written only when the one before it was. With BEGIN and COMMIT an issue costs four round
// trips, where a statement at a time through Qt's driver, which prepares, runs and frees each,
// took fourteen: on a shared server the desks issuing at once would wait on network time, not
// on the work.
class PostgresIssue {
 public:
  // What one issue writes: the values of the t_favour row and the log line.
  struct Record {
    qint64 personId = 0;
    QString idNumber;
    QString typeName;
    QDateTime time;   // 办理时间 and the log line's time
    QString account;  // 经办人 and the log line's account
    QString details;  // the log line's 内容
  };

  explicit PostgresIssue(QSqlDatabase db);

  // Runs inside the caller's transaction, which must be rolled back unless Issued comes back:
  // a person gone since the look-up leaves a t_favour row behind that nobody may keep.
  CertificateIssuer::Outcome write(const Record& record) const;

 private:
  QSqlDatabase db_;
};
