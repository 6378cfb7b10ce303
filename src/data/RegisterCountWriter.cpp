/*
 * Counts persons inserted in bulk in memory, then writes those counts as rows of t_person_count in
 * one pass. Columns finds the counted fields once in a row's column list, and personOf reads a
 * Person from one row's values. countedOf uses no database and turns that Person into a Counted.
 * add() tallies five keys per person into counts_ and records, as runs of keys, the persons who
 * carry a number. finish() writes the tallies, takes every number lock, counts the certificates of
 * the recorded runs and restores the insert trigger. The constructor must run inside an open
 * transaction.
 */
#include "data/RegisterCountWriter.h"

#include <QSqlQuery>
#include <algorithm>
#include <tuple>
#include <vector>

#include "data/BulkStatement.h"
#include "data/Database.h"
#include "data/RegisterCounts.h"
#include "data/SqlQuery.h"
#include "data/Transaction.h"

namespace {

// trim() of both engines: spaces only.
QString trimmedOfSpaces(const QString& text) {
  // Only U+0020 is stripped, not tabs or newlines, so a value counts under the same text the
  // database's trim() gives it: "  east " becomes "east". When nothing is stripped, the string is
  // returned as it came.
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin) == u' ') ++begin;
  while (end > begin && text.at(end - 1) == u' ') --end;
  return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

// An invalid or null date gives 0, which monthText turns back into a null text. Month m of year y
// gives y * 100 + m, so months sort in time order.
int monthOf(const QDate& date) {
  return date.isValid() ? date.year() * 100 + date.month() : 0;
}

// Reverses monthOf: 202304 splits into 2023 and 4 and is padded to "2023-04", the same text the
// SQL side makes with to_char or substr. 0 gives a null QString.
QString monthText(int month) {
  return month == 0 ? QString()
                    : QStringLiteral("%1-%2")
                          .arg(month / 100, 4, 10, QLatin1Char('0'))
                          .arg(month % 100, 2, 10, QLatin1Char('0'));
}

// The typed age when it is a whole number of one to three digits, as the database tells.
int typedAge(const QString& age) {
  // Follows ageTyped's SQL test: after trimming spaces, one to three ASCII digits. " 45 " gives
  // 45, while "4a", "1000", an empty text and a null text each give -1. Only the digits 0 to 9 get
  // through, so toInt cannot fail here.
  const QString typed = trimmedOfSpaces(age);
  if (typed.isEmpty() || typed.size() > 3) return -1;
  if (!std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
    return -1;
  return typed.toInt();
}

}  // namespace

// An open transaction is required because pause() lasts only until that transaction ends. Where
// the counts are not kept, active_ stays false and both add() and finish() return at once.
RegisterCountWriter::RegisterCountWriter(const QSqlDatabase& db) : db_(db) {
  Q_ASSERT(Transaction::isOpenOn(db));
  if (!RegisterCounts::kept(db)) return;
  RegisterCounts::pause(db);
  active_ = true;
}

// Produces the text stored in 值, the same text RegisterCounts' SQL value() makes. Kind 'i' stores
// "1" or "0". Kind 'a' stores "n" plus the band start (number minus the +1 offset, so 41 gives
// "n40"), or "b" plus the birth month (-198506 gives "b1985-06"), or an empty text when neither is
// known. The text kinds store their trimmed text.
QString RegisterCountWriter::valueOf(const Key& key) {
  switch (key.kind) {
    case u'i':
      return key.number ? QStringLiteral("1") : QStringLiteral("0");
    case u'a':
      if (key.number > 0) return u'n' + QString::number(key.number - 1);
      if (key.number < 0) return u'b' + monthText(-key.number);
      return {};
    default:
      return key.text;
  }
}

// indexOf gives -1 for an absent column. Only issued_ is tested for -1 later, so every other
// column must be in the list.
RegisterCountWriter::Columns::Columns(const QStringList& columns) {
  const auto at = [&](const char* column) { return columns.indexOf(QString::fromUtf8(column)); };
  key_ = at("编号");
  registered_ = at("登记时间");
  district_ = at("所在区");
  sex_ = at("人员性别");
  title_ = at("人员职称");
  age_ = at("人员年龄");
  born_ = at("出生年月");
  number_ = at("证件号码");
  issued_ = at("是否办理");
}

RegisterCountWriter::Person RegisterCountWriter::Columns::personOf(
    const QVariantList& values) const {
  Person person;
  person.key = values.at(key_).toLongLong();
  person.registered = values.at(registered_).toDate();
  person.district = values.at(district_).toString();
  person.sex = values.at(sex_).toString();
  person.title = values.at(title_).toString();
  person.age = values.at(age_).toString();
  person.born = values.at(born_).toDate();
  person.number = values.at(number_).toString();
  person.issued = issued_ >= 0 && values.at(issued_).toBool();
  return person;
}

// Age bands: a typed age of 0–29 gives 1, 30–39 gives 31, 40–49 gives 41, and 50 or more gives 51.
// The +1 keeps the first band apart from 0, which means no age. Without a typed age the birth
// month is negated (198506 becomes -198506); with no birth date either, the age is 0.
RegisterCountWriter::Counted RegisterCountWriter::countedOf(const Person& person) {
  const int typed = typedAge(person.age);
  return {monthOf(person.registered),
          typed >= 0 ? (typed < 30   ? 0
                        : typed < 40 ? 30
                        : typed < 50 ? 40
                                     : 50) +
                           1
                     : -monthOf(person.born),
          person.issued,
          trimmedOfSpaces(person.district),
          trimmedOfSpaces(person.sex),
          trimmedOfSpaces(person.title)};
}

// Only nullness of the number matters: a person with a null 证件号码 can match no certificate, so only
// the others are kept for addCertificatesOf. Runs grow only with consecutive keys in call order.
// Keys 5, 6, 7, 9 give the runs (5,7) and (9,9), and a key out of order starts a new run.
void RegisterCountWriter::add(qint64 key, const QString& number, const Counted& counted) {
  if (!active_) return;
  if (!number.isNull()) {
    // An import's keys mostly follow each other: a run each, not a key each.
    if (!keys_.isEmpty() && keys_.last().second + 1 == key)
      keys_.last().second = key;
    else
      keys_.append({key, key});
  }
  // Each person adds one to five rows of its registration month, one per kind. Kinds 'i' and 'a'
  // carry their value in number, the text kinds in text.
  ++counts_[{u'd', counted.month, 0, counted.district}];
  ++counts_[{u's', counted.month, 0, counted.sex}];
  ++counts_[{u't', counted.month, 0, counted.title}];
  ++counts_[{u'i', counted.month, counted.issued ? 1 : 0, {}}];
  ++counts_[{u'a', counted.month, counted.age, {}}];
}

void RegisterCountWriter::finish() {
  if (!active_) return;
  // Cleared first, so a second call does nothing.
  active_ = false;
  // Near the table's order (kind, month): appended rather than scattered over its pages.
  std::vector<std::pair<Key, qint64>> rows;
  rows.reserve(counts_.size());
  for (auto it = counts_.cbegin(); it != counts_.cend(); ++it)
    rows.emplace_back(it.key(), it.value());
  counts_.clear();
  // Only kind and month are compared; the order within an equal pair does not matter to the sums.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.kind, a.first.month) < std::tie(b.first.kind, b.first.month);
  });
  {
    // The fifth value, 次数, is 0 because a person's own counts add no pairs. The statement goes out
    // of scope before the statements that follow.
    BulkStatement add(db_, RegisterCounts::addStatement(db_));
    for (const auto& [key, persons] : rows)
      add.run({QString(QChar(key.kind)), Sql::text(monthText(key.month)), Sql::text(valueOf(key)),
               persons, 0});
  }
  // The locks come before the certificates are counted, the order the class relies on to see every
  // committed certificate change. On SQLite this call does nothing.
  RegisterCounts::lockEveryNumber(db_);
  RegisterCounts::addCertificatesOf(db_, keys_);
  keys_.clear();
  // On SQLite this recreates the insert trigger dropped by pause(); on PostgreSQL it turns the
  // bulk setting off.
  RegisterCounts::resume(db_);
}
