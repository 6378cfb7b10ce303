#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// Keeps the register's counts (RegisterCounts) for persons inserted in bulk, as KeyBlockWriter
// keeps the runs of keys: inside the caller's transaction the insert trigger stands aside,
// each new person is counted here, and finish() adds the counts and puts the trigger back. A
// new person whose 证件号码 some certificate already records is counted by the database
// instead, certificates and all. finish() must come before the commit. Does nothing where
// the database keeps no counts.
class RegisterCountWriter {
 public:
  // What the counts of a person depend on, as stored (a null text counts as an empty one).
  struct Person {
    qint64 key = 0;
    QDate registered;
    QString district;
    QString sex;
    QString title;
    QString age;
    QDate born;
    QString number;  // 证件号码
    bool issued = false;
  };

  explicit RegisterCountWriter(const QSqlDatabase& db);
  RegisterCountWriter(const RegisterCountWriter&) = delete;
  RegisterCountWriter& operator=(const RegisterCountWriter&) = delete;

  void add(const Person& person);
  void finish();

  // The row of counts (类, 月份, 值) a person counts under for each kind of RegisterCounts
  // that does not depend on its certificates, computed as the database computes it.
  struct Key {
    QChar kind;
    QString month;
    QString value;
  };
  static QList<Key> keysOf(const Person& person);

 private:
  QSqlDatabase db_;
  bool active_ = false;
  QSet<QString> numbersWithCertificates_;  // case-folded
  QHash<QString, qint64> counts_;          // 类 \x1f 月份 \x1f 值 → persons
  QList<qint64> countedByDatabase_;
};
