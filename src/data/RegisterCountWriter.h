#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "data/RegisterCounts.h"

// Keeps the register's counts (RegisterCounts) for persons inserted in bulk, as KeyBlockWriter
// keeps the runs of keys: inside the caller's transaction the insert trigger stands aside,
// each new person's own counts are added up here, and finish() writes them, adds the counts of
// the certificates recorded for the new persons' numbers, and puts the trigger back. finish()
// must come before the commit. Does nothing where the database keeps no counts.
//
// A person's own counts do not depend on any certificate. Its certificates' counts do, and
// another desk may record or remove one while the import runs, counting without the
// uncommitted person: finish() first takes the locks every change of certificates takes
// (PostgreSQL), so that every such change is committed before the certificates are counted
// here and every later one waits for the commit, when it sees the persons.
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

  // Where the values a person's counts depend on lie in rows of the given columns (t_person's
  // names; 是否办理 may be missing, and then counts as not issued), found once for all rows.
  class Columns {
   public:
    explicit Columns(const QStringList& columns);
    Person personOf(const QVariantList& values) const;

   private:
    qsizetype key_, registered_, district_, sex_, title_, age_, born_, number_, issued_;
  };

  // A person as it counts: months as year * 100 + month (0 for none); the age as the first age
  // of the typed age's band + 1, or minus the month of birth, or 0; texts trimmed as the
  // database trims them.
  struct Counted {
    int month = 0;
    int age = 0;
    bool issued = false;
    QString district;
    QString sex;
    QString title;
    bool operator==(const Counted&) const = default;
  };
  // Safe on any thread, so that a thread preparing rows can take this off the one storing.
  static Counted countedOf(const Person& person);

  explicit RegisterCountWriter(const QSqlDatabase& db);
  RegisterCountWriter(const RegisterCountWriter&) = delete;
  RegisterCountWriter& operator=(const RegisterCountWriter&) = delete;

  // The person with this 编号 and 证件号码 (a null text for Null) was inserted.
  void add(qint64 key, const QString& number, const Counted& counted);
  void finish();

 private:
  // One row of counts before it is written out as text: a month as year * 100 + month (0 for
  // none); for the age, the typed age + 1, or minus the month of birth, or 0.
  struct Key {
    char16_t kind;
    int month;
    int number;
    QString text;
    bool operator==(const Key&) const = default;
  };
  friend size_t qHash(const Key& key, size_t seed) {
    return qHashMulti(seed, key.kind, key.month, key.number, key.text);
  }
  static QString valueOf(const Key& key);

  QSqlDatabase db_;
  bool active_ = false;
  QHash<Key, qint64> counts_;     // persons of each row of counts
  RegisterCounts::KeyRuns keys_;  // the persons who carry a number
};
