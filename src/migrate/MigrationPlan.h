#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct OldRegister;

// What a migration would store, worked out from an old register without touching any
// database: the rows in Velmora's columns and kinds, the problems that stop it (a key twice, a
// day out of range), and the reminders that do not (identity numbers failing their check,
// user names renamed, certificates recorded twice, columns not brought across).
struct MigrationPlan {
  struct User {
    QString name;      // renamed "name (2)" where an earlier row has the name
    QString password;  // as typed in the old file; hashed when stored
    QVariant registered;
  };

  // t_person rows in Schema order; t_level (编号, 职称名称); t_type (编号, 类型名称, 类型简介);
  // t_favour (人员编号, 类型编号).
  QList<QVariantList> persons, levels, types, favours;
  QList<User> users;
  QStringList problems;
  QStringList reminders;
  QString fileName;

  static MigrationPlan of(const OldRegister& old);

  bool stops() const { return !problems.isEmpty(); }
  // "人员 5 行，职称 4 行，…", as the summary and the log say it.
  QString counts() const;
  // Renames a user whose name `taken` holds already (case ignored, as the names compare):
  // "name (2)", "name (3)", …; adds the name used to `taken`.
  static QString freeName(const QString& name, QStringList& taken);
};
