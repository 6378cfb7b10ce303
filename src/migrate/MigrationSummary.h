#pragma once

#include <QString>
#include <QStringList>

#include "migrate/RegisterMigration.h"

struct MigrationPlan;

// What the command line and the window say about a migration, in the same words.
namespace MigrationSummary {

// Every problem that stops the migration, then every reminder that does not.
QStringList findings(const MigrationPlan& plan);
// "OLD.mdb：可导入人员 5 行，…；0 处问题".
QString checked(const MigrationPlan& plan);
// The accounts renamed, what was stored, and that the passwords were hashed on the way in.
QStringList done(const MigrationPlan& plan, const RegisterMigration::Result& result);

}  // namespace MigrationSummary
