#include "statistics/IssueTimeColumn.h"

#include <QSqlDriver>
#include <QVariant>

#include "data/Schema.h"

namespace IssueTimeColumn {

bool exists(const QSqlDatabase& db) {
  // Kept on the driver, which lives exactly as long as this opening of the connection.
  QSqlDriver* driver = db.driver();
  static const char* const kProperty = "velmora.issueTimeColumn";
  const QVariant known = driver ? driver->property(kProperty) : QVariant();
  if (known.isValid()) return known.toBool();
  const bool present = Schema::columnsOf(db, QStringLiteral("t_favour"))
                           .contains(QStringLiteral("办理时间"), Qt::CaseInsensitive);
  if (driver) driver->setProperty(kProperty, present);
  return present;
}

}  // namespace IssueTimeColumn
