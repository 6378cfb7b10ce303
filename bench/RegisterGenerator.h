#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// Deterministic, realistic registers for the benchmarks: Chinese names of 2 to 4 characters,
// 18-character resident ID numbers with valid check digits, dates over twenty years, titles
// and remarks. The same seed gives the same persons on every machine.
class RegisterGenerator {
 public:
  struct Person {
    QString name, sex, age;
    QDate birthday;
    QString employer, title;
    QDate laidOff;
    QString reason, city, district, address, postcode, homePhone, mobile;
    QDate registered;
    QString idType, idNumber, remarks;
  };

  explicit RegisterGenerator(std::uint64_t seed = 20061208);

  Person next();
  // Writes `count` persons with 编号 1..count into t_person in one transaction.
  void fill(const QSqlDatabase& db, int count);

  static QChar checkDigit(const QString& first17);
  static const QStringList& titles();

 private:
  std::uint64_t random();
  int below(int bound) { return static_cast<int>(random() % static_cast<std::uint64_t>(bound)); }

  std::uint64_t state_;
};
