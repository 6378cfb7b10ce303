#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The record of who did what (t_log): one line per change, written by the class that makes the
// change inside its own transaction, so a change that fails leaves no line. No line ever holds
// a password or its hash. Each line is chained to the one before it (AuditChain); on a shared
// server the desks append one at a time, under a lock held to the end of the transaction, so a
// line is the last thing a transaction writes.
class AuditLog {
 public:
  // The actions, as the log window lists them.
  static inline const QString kPersonAdded = QStringLiteral("添加人员");
  static inline const QString kPersonChanged = QStringLiteral("修改人员");
  static inline const QString kPersonDeleted = QStringLiteral("删除人员");
  static inline const QString kIssued = QStringLiteral("办理优惠证");
  static inline const QString kImported = QStringLiteral("导入工作簿");
  static inline const QString kMigrated = QStringLiteral("导入旧版数据库");
  static inline const QString kAccountAdded = QStringLiteral("添加用户");
  static inline const QString kPasswordChanged = QStringLiteral("修改密码");
  static inline const QString kLoginFailed = QStringLiteral("登录失败");
  static inline const QString kLoginLocked = QStringLiteral("登录锁定");
  static inline const QString kAccountDisabled = QStringLiteral("停用用户");
  static inline const QString kAccountEnabled = QStringLiteral("启用用户");
  static inline const QString kPasswordReset = QStringLiteral("重置密码");
  static inline const QString kRoleChanged = QStringLiteral("修改角色");
  static inline const QString kRolesUpgraded = QStringLiteral("升级账号角色");
  static inline const QString kExported = QStringLiteral("导出");
  static inline const QString kReportPdf = QStringLiteral("报表PDF");
  static inline const QString kReportPrinted = QStringLiteral("打印报表");
  static inline const QString kBackedUp = QStringLiteral("备份");
  static inline const QString kRestored = QStringLiteral("恢复");
  // Lookup tables: 添加/修改/删除 followed by 职称 or 类型.

  // Every action above, the lookup tables' included, in the order the log window lists them.
  static QStringList actions();

  // The account named by changes the program makes on its own (upgrading a database).
  static inline const QString kSystemAccount = QStringLiteral("系统");

  explicit AuditLog(QSqlDatabase db);

  // Adds a line for the signed-in account (Session), at the present local time.
  void record(const QString& action, const QString& key, const QString& details = {}) const;
  // The same for a named account (a failed login names the account tried).
  void recordFor(const QString& account, const QString& action, const QString& key,
                 const QString& details = {}) const;
  // The same at a given moment (a certificate's line has its moment of issue).
  void recordAt(const QDateTime& time, const QString& account, const QString& action,
                const QString& key, const QString& details = {}) const;

  // Local time as the log and t_favour store it: yyyy-MM-dd HH:mm:ss.
  static QString timeText(const QDateTime& time);

 private:
  QSqlDatabase db_;
};
