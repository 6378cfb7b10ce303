/*
 * Formats a plan and a migration's result as the lines both the command line and the window show;
 * each function only reads what it is given.
 */
#include "migrate/MigrationSummary.h"

#include "migrate/MigrationPlan.h"

namespace MigrationSummary {

QStringList findings(const MigrationPlan& plan) {
  return plan.problems + plan.reminders;
}

// The problem count comes last, so a plan that stops shows a non-zero count here.
QString checked(const MigrationPlan& plan) {
  return QStringLiteral("%1：可导入%2；%3 处问题")
      .arg(plan.fileName, plan.counts())
      .arg(plan.problems.size());
}

QStringList done(const MigrationPlan& plan, const RegisterMigration::Result& result) {
  QStringList lines = result.renamed;
  lines << QStringLiteral("已导入 %1：%2").arg(plan.fileName, plan.counts());
  if (!plan.users.isEmpty())
    lines << QStringLiteral(
        "旧版数据库中按原样保存的密码已在导入时加密（Argon2id），没有以明文写入");
  return lines;
}

}  // namespace MigrationSummary
