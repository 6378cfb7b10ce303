#include "data/RegisterCountWriter.h"

#include <QSqlQuery>
#include <algorithm>

#include "data/RegisterCounts.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace {

const QChar kSeparator(0x1f);

// trim() of both engines: spaces only.
QString trimmedOfSpaces(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin) == u' ') ++begin;
  while (end > begin && text.at(end - 1) == u' ') --end;
  return text.mid(begin, end - begin);
}

QString monthOf(const QDate& date) {
  return date.isValid() ? date.toString(QStringLiteral("yyyy-MM")) : QString();
}

QString folded(const QString& number) {
  return number.toCaseFolded();
}

}  // namespace

RegisterCountWriter::RegisterCountWriter(const QSqlDatabase& db) : db_(db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  if (!RegisterCounts::kept(db)) return;
  QSqlQuery numbers = Sql::exec(db, QStringLiteral("SELECT DISTINCT 人员编号 FROM t_favour"));
  while (numbers.next()) {
    const QString number = numbers.value(0).toString();
    numbersWithCertificates_.insert(folded(number));
    numbersWithCertificates_.insert(number.toLower());
  }
  RegisterCounts::pause(db);
  active_ = true;
}

QList<RegisterCountWriter::Key> RegisterCountWriter::keysOf(const Person& person) {
  const QString month = monthOf(person.registered);
  QString age;
  const QString typed = trimmedOfSpaces(person.age);
  const bool whole =
      !typed.isEmpty() && typed.size() <= 3 &&
      std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (whole)
    age = QStringLiteral("n%1").arg(typed.toInt());
  else if (person.born.isValid())
    age = u'b' + monthOf(person.born);
  return {{u'd', month, trimmedOfSpaces(person.district)},
          {u's', month, trimmedOfSpaces(person.sex)},
          {u't', month, trimmedOfSpaces(person.title)},
          {u'i', month, person.issued ? QStringLiteral("1") : QStringLiteral("0")},
          {u'a', month, age}};
}

void RegisterCountWriter::add(const Person& person) {
  if (!active_) return;
  if (!person.number.isEmpty() && (numbersWithCertificates_.contains(folded(person.number)) ||
                                   numbersWithCertificates_.contains(person.number.toLower()))) {
    countedByDatabase_ << person.key;
    return;
  }
  for (const Key& key : keysOf(person))
    ++counts_[key.kind + kSeparator + key.month + kSeparator + key.value];
}

void RegisterCountWriter::finish() {
  if (!active_) return;
  active_ = false;
  QSqlQuery add = Sql::prepare(db_, RegisterCounts::addStatement(db_));
  for (auto it = counts_.cbegin(); it != counts_.cend(); ++it) {
    const QStringList parts = it.key().split(kSeparator);
    Sql::run(add, {parts.at(0), parts.at(1), parts.at(2), it.value(), 0});
  }
  counts_.clear();
  const QString statement = RegisterCounts::addPersonStatement(db_);
  const qsizetype marks = statement.count(u'?');
  QSqlQuery person = Sql::prepare(db_, statement);
  for (const qint64 key : std::as_const(countedByDatabase_))
    Sql::run(person, QVariantList(marks, key));
  countedByDatabase_.clear();
  RegisterCounts::resume(db_);
}
