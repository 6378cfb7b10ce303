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
// instead, certificates and all. On PostgreSQL, finish() also counts the certificates other
// desks recorded meanwhile for the new persons' numbers, and holds every change of
// certificates off until the commit. finish() must come before the commit. Does nothing where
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

  static QSet<QString> numbersWithCertificates(const QSqlDatabase& db);
  bool holdsCertificates(const QSet<QString>& numbers, const QString& number) const;
  void countCertificatesRecordedMeanwhile();

  QSqlDatabase db_;
  bool active_ = false;
  QSet<QString> numbersWithCertificates_;  // case-folded and lower case
  QList<qint64> countedHere_;              // PostgreSQL: the persons counted here
  QHash<Key, qint64> counts_;              // persons of each row of counts
  QList<qint64> countedByDatabase_;
};
