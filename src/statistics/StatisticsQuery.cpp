#include "statistics/StatisticsQuery.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <tuple>

#include "data/Database.h"
#include "data/SqlQuery.h"
#include "data/StatisticsCounts.h"
#include "statistics/IssueTimeColumn.h"

namespace {

// The registration days, both included, as a condition on t_person p.
struct Range {
  QString where;
  QVariantList values;
};

Range rangeOf(const QDate& from, const QDate& to) {
  QStringList parts;
  Range range;
  if (from.isValid()) {
    parts << QStringLiteral("p.登记时间 >= ?");
    range.values << from;
  }
  if (to.isValid()) {
    parts << QStringLiteral("p.登记时间 <= ?");
    range.values << to;
  }
  if (!parts.isEmpty())
    range.where = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
  return range;
}

// The expression a grouped statement groups by, with the values bound inside it.
struct Key {
  QString sql;
  QVariantList values;
};

// A text column trimmed, empty and Null alike, compared without regard to letter case as the
// column itself is.
Key textKey(bool postgres, const QString& column) {
  return {postgres ? QStringLiteral("nullif(trim(%1::text), '')::citext").arg(column)
                   : QStringLiteral("nullif(trim(%1), '') COLLATE NOCASE").arg(column),
          {}};
}

// yyyy-MM of a date (SQLite: ISO text) or of a timestamp.
Key monthKey(bool postgres, const QString& column) {
  return {postgres ? QStringLiteral("to_char(%1, 'YYYY-MM')").arg(column)
                   : QStringLiteral("nullif(substr(%1, 1, 7), '')").arg(column),
          {}};
}

// Age in whole years: the typed age when it is a number, else from the birth day to `today`.
Key ageKey(bool postgres, const QDate& today) {
  if (postgres)
    return {
        QStringLiteral(
            "CASE WHEN trim(p.人员年龄::text) ~ '^[0-9]{1,3}$' THEN trim(p.人员年龄::text)::int "
            "ELSE extract(year FROM age(CAST(? AS timestamp), p.出生年月::timestamp))::int END"),
        {today}};
  return {QStringLiteral(
              "CASE WHEN length(trim(p.人员年龄)) BETWEEN 1 AND 3 AND trim(p.人员年龄) NOT GLOB "
              "'*[^0-9]*' THEN CAST(trim(p.人员年龄) AS INTEGER) ELSE CAST(strftime('%Y', ?) AS "
              "INTEGER) - CAST(strftime('%Y', p.出生年月) AS INTEGER) - (strftime('%m-%d', ?) < "
              "strftime('%m-%d', p.出生年月)) END"),
          {today.toString(Qt::ISODate), today.toString(Qt::ISODate)}};
}

const QString kCertificates =
    QStringLiteral(" FROM t_favour f JOIN t_person p ON p.证件号码 = f.人员编号");

// Groups as they are found, merged by label. `rank` orders groups of a fixed order, and puts
// the groups without a value last.
struct Group {
  StatisticsRow row;
  int rank = 0;
};

class Groups {
 public:
  Group& at(const QString& label, int rank = 0) {
    const QString folded = label.toCaseFolded();
    const auto found = index_.constFind(folded);
    if (found != index_.constEnd()) return groups_[*found];
    index_.insert(folded, groups_.size());
    groups_.append({StatisticsRow{label, 0, 0}, rank});
    return groups_.last();
  }

  enum class Order { Rank, Label, Persons };

  // Ordered by rank first, then by label, or by persons (most first) and label.
  QList<StatisticsRow> rows(Order order) const {
    QList<Group> sorted = groups_;
    std::stable_sort(sorted.begin(), sorted.end(), [order](const Group& a, const Group& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (order == Order::Rank) return false;
      if (order == Order::Persons && a.row.persons != b.row.persons)
        return a.row.persons > b.row.persons;
      return a.row.label < b.row.label;
    });
    QList<StatisticsRow> rows;
    for (const Group& group : sorted) rows << group.row;
    return rows;
  }

 private:
  QList<Group> groups_;
  QHash<QString, qsizetype> index_;
};

constexpr int kLast = 1000;

// What a part of the register counts to, by the value of the grouping as the rows' grouped
// statement gives it.
struct Entry {
  QVariant value;
  qint64 persons = 0;
  qint64 issued = 0;
};

struct Tally {
  QList<Entry> entries;
  // For the certificate groupings: every person of the range, every certificate of theirs,
  // and the persons holding any.
  qint64 persons = 0;
  qint64 issued = 0;
  qint64 holders = 0;
};

QSqlQuery grouped(const QSqlDatabase& db, const QString& select, const Key& key,
                  const Range& range) {
  return Sql::exec(db,
                   QStringLiteral("SELECT %1, %2%3 GROUP BY 1").arg(key.sql, select, range.where),
                   key.values + range.values);
}

}  // namespace

StatisticsQuery::StatisticsQuery(QSqlDatabase db) : db_(std::move(db)) {}

QString StatisticsQuery::notFilled() {
  return QStringLiteral("未填");
}
QString StatisticsQuery::unknown() {
  return QStringLiteral("未知");
}
QString StatisticsQuery::notIssued() {
  return QStringLiteral("未办理");
}
QString StatisticsQuery::issued() {
  return QStringLiteral("已办理");
}
const QStringList& StatisticsQuery::ageBands() {
  static const QStringList value = {QStringLiteral("30岁以下"), QStringLiteral("30-39岁"),
                                    QStringLiteral("40-49岁"), QStringLiteral("50岁及以上")};
  return value;
}

namespace {

bool byCertificates(Grouping grouping) {
  return grouping == Grouping::CertificateType || grouping == Grouping::IssueMonth;
}

QString monthOf(const QDate& day) {
  return day.toString(QStringLiteral("yyyy-MM"));
}

// The persons' key of a grouping counted from the rows.
Key personKey(bool postgres, Grouping grouping, const QDate& today) {
  switch (grouping) {
    case Grouping::RegistrationMonth:
      return monthKey(postgres, QStringLiteral("p.登记时间"));
    case Grouping::District:
      return textKey(postgres, QStringLiteral("p.所在区"));
    case Grouping::Sex:
      return textKey(postgres, QStringLiteral("p.人员性别"));
    case Grouping::Title:
      return textKey(postgres, QStringLiteral("p.人员职称"));
    case Grouping::AgeBand:
      return ageKey(postgres, today);
    case Grouping::Issued:
      return {QStringLiteral("p.是否办理"), {}};
    default:
      return {};
  }
}

// Counts the persons `range` selects from the rows themselves.
void countRows(const QSqlDatabase& db, Grouping grouping, const Range& range, const QDate& today,
               Tally& tally) {
  const bool postgres = Database::isPostgres(db);
  if (byCertificates(grouping)) {
    // Grouped by the certificates: the persons of a group are those holding one of its
    // certificates.
    Key key;
    if (grouping == Grouping::CertificateType)
      key = {QStringLiteral("f.类型编号"), {}};
    else if (IssueTimeColumn::exists(db))
      key = monthKey(postgres, QStringLiteral("f.办理时间"));
    else
      // Issued before the moment of each issue was kept: when is not known.
      key = {QStringLiteral("NULL"), {}};
    QSqlQuery certificates =
        grouped(db, QStringLiteral("count(*), count(DISTINCT p.编号)") + kCertificates, key, range);
    while (certificates.next())
      tally.entries.append({certificates.value(0), certificates.value(2).toLongLong(),
                            certificates.value(1).toLongLong()});
    QSqlQuery totals = Sql::exec(
        db, QStringLiteral("SELECT count(*), count(DISTINCT p.编号)") + kCertificates + range.where,
        range.values);
    if (totals.next()) {
      tally.issued += totals.value(0).toLongLong();
      tally.holders += totals.value(1).toLongLong();
    }
    tally.persons +=
        Sql::scalar(db, QStringLiteral("SELECT count(*) FROM t_person p") + range.where,
                    range.values)
            .toLongLong();
    return;
  }
  // Grouped by the persons: one statement counts the persons, one the certificates issued to
  // them.
  const Key key = personKey(postgres, grouping, today);
  QSqlQuery persons = grouped(db, QStringLiteral("count(*) FROM t_person p"), key, range);
  while (persons.next()) tally.entries.append({persons.value(0), persons.value(1).toLongLong(), 0});
  QSqlQuery certificates = grouped(db, QStringLiteral("count(*)") + kCertificates, key, range);
  while (certificates.next())
    tally.entries.append({certificates.value(0), 0, certificates.value(1).toLongLong()});
}

// The age in whole years on `today` of one born on that day, as each engine's statement
// reckons it (a day of month past the month's end stands for the month's last days). Below
// zero: not born yet.
int ageOn(bool postgres, int year, int month, int day, const QDate& today) {
  const auto birth = std::make_tuple(year, month, day);
  const auto now = std::make_tuple(today.year(), today.month(), today.day());
  if (!postgres || birth <= now)
    return today.year() - year -
           (std::make_tuple(today.month(), today.day()) < std::make_tuple(month, day) ? 1 : 0);
  // PostgreSQL's age() counts back from a day to come: within a year it is 0 years.
  const int ahead =
      year - today.year() -
      (std::make_tuple(month, day) < std::make_tuple(today.month(), today.day()) ? 1 : 0);
  return ahead >= 1 ? -1 : 0;
}

int bandOf(int age) {
  return age < 0 ? -1 : age < 30 ? 0 : age < 40 ? 1 : age < 50 ? 2 : 3;
}

// The registration months a range covers whole, as a condition on a month key as
// t_statistics keeps it (`month`: its column, or the same key of a person row).
Range keptMonths(bool postgres, const QString& month, const QDate& from, const QDate& to) {
  QStringList any;
  Range range;
  const QString first =
      from.isValid() ? monthOf(from.day() == 1 ? from : from.addMonths(1)) : QString();
  const QString last =
      to.isValid() ? monthOf(to.day() == to.daysInMonth() ? to : to.addMonths(-1)) : QString();
  if (first.isEmpty() || last.isEmpty() || first <= last) {
    QString whole = postgres
                        ? QStringLiteral("%1 <> ''").arg(month)
                        : QStringLiteral("%1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]'").arg(month);
    if (!first.isEmpty()) {
      whole += QStringLiteral(" AND %1 >= ?").arg(month);
      range.values << first;
    }
    if (!last.isEmpty()) {
      whole += QStringLiteral(" AND %1 <= ?").arg(month);
      range.values << last;
    }
    any << QStringLiteral("(%1)").arg(whole);
  }
  if (!postgres) {
    // A day kept whole compares as the column does: text with text, a number below any text.
    QString text = QStringLiteral("%1 GLOB '~*'").arg(month);
    if (from.isValid()) {
      text += QStringLiteral(" AND substr(%1, 2) >= ?").arg(month);
      range.values << from.toString(Qt::ISODate);
    }
    if (to.isValid()) {
      text += QStringLiteral(" AND substr(%1, 2) <= ?").arg(month);
      range.values << to.toString(Qt::ISODate);
    }
    any << QStringLiteral("(%1)").arg(text);
    if (!from.isValid()) any << QStringLiteral("%1 GLOB '#*'").arg(month);
  }
  if (!from.isValid() && !to.isValid()) any << QStringLiteral("%1 = ''").arg(month);
  range.where = any.isEmpty() ? QStringLiteral("1 = 0")
                              : QStringLiteral("(%1)").arg(any.join(QStringLiteral(" OR ")));
  return range;
}

// The parts of months at the ends of a range, counted from the rows.
QList<std::pair<QDate, QDate>> partialMonths(const QDate& from, const QDate& to) {
  QList<std::pair<QDate, QDate>> parts;
  if (from.isValid() && to.isValid() && from > to) return parts;
  const bool head = from.isValid() && from.day() != 1;
  const bool tail = to.isValid() && to.day() != to.daysInMonth();
  if (from.isValid() && to.isValid() && monthOf(from) == monthOf(to)) {
    if (head || tail) parts.append({from, to});
    return parts;
  }
  if (head) parts.append({from, QDate(from.year(), from.month(), from.daysInMonth())});
  if (tail) parts.append({QDate(to.year(), to.month(), 1), to});
  return parts;
}

const char* keptGrouping(Grouping grouping) {
  switch (grouping) {
    case Grouping::CertificateType:
      return "type";
    case Grouping::IssueMonth:
      return "issuemonth";
    case Grouping::District:
      return "district";
    case Grouping::Sex:
      return "sex";
    case Grouping::Title:
      return "title";
    case Grouping::AgeBand:
      return "age";
    default:
      return "issued";
  }
}

// A kept value as the rows' statement would have given it.
QVariant valueOfKept(Grouping grouping, const QString& kept) {
  if (grouping == Grouping::RegistrationMonth) {
    if (kept.startsWith(u'~') || kept.startsWith(u'#')) {
      const QString month = kept.mid(1, 7);
      return month.isEmpty() ? QVariant() : QVariant(month);
    }
  }
  if (kept.isEmpty()) return {};
  return kept;
}

// Counts the persons of the range from the kept counts: the months it covers whole from
// t_statistics, the rest from the rows.
void countKept(const QSqlDatabase& db, Grouping grouping, const QDate& from, const QDate& to,
               const QDate& today, Tally& tally) {
  const bool postgres = Database::isPostgres(db);
  const Range months = keptMonths(postgres, QStringLiteral("月份"), from, to);
  const QString name = QString::fromLatin1(keptGrouping(grouping));
  const QString column =
      grouping == Grouping::RegistrationMonth ? QStringLiteral("月份") : QStringLiteral("值");
  QSqlQuery kept =
      Sql::exec(db,
                QStringLiteral("SELECT %1, sum(人数), sum(证件数) FROM t_statistics WHERE 分组 = ? "
                               "AND %2 GROUP BY %1")
                    .arg(column, months.where),
                QVariantList{name} + months.values);
  QStringList nearBirthday;
  while (kept.next()) {
    const QString value = kept.value(0).toString();
    Entry entry{valueOfKept(grouping, value), kept.value(1).toLongLong(),
                kept.value(2).toLongLong()};
    if (grouping == Grouping::AgeBand && !value.isEmpty()) {
      const QDate day = QDate::fromString(value.mid(2, 7) + QStringLiteral("-01"), Qt::ISODate);
      if (value.startsWith(QLatin1String("n:"))) {
        entry.value = value.mid(2).toInt();
      } else if (value.startsWith(QLatin1String("d:"))) {
        const QDate birth = QDate::fromString(value.mid(2), Qt::ISODate);
        entry.value = ageOn(postgres, birth.year(), birth.month(), birth.day(), today);
      } else {
        // The band may turn on the day within the month: those are read from the rows.
        const int earliest = ageOn(postgres, day.year(), day.month(), 1, today);
        if (bandOf(earliest) != bandOf(ageOn(postgres, day.year(), day.month(), 31, today))) {
          nearBirthday << value.mid(2);
          continue;
        }
        entry.value = earliest;
      }
    }
    tally.entries.append(entry);
  }
  if (byCertificates(grouping)) {
    tally.holders += Sql::scalar(db,
                                 QStringLiteral("SELECT coalesce(sum(人数), 0) FROM t_statistics "
                                                "WHERE 分组 = 'holders' AND ") +
                                     months.where,
                                 months.values)
                         .toLongLong();
    QSqlQuery totals =
        Sql::exec(db,
                  QStringLiteral("SELECT coalesce(sum(人数), 0), coalesce(sum(证件数), "
                                 "0) FROM t_statistics WHERE 分组 = 'issued' AND ") +
                      months.where,
                  months.values);
    if (totals.next()) {
      tally.persons += totals.value(0).toLongLong();
      tally.issued += totals.value(1).toLongLong();
    }
  }
  const QString personMonth = StatisticsCounts::monthKey(db, QStringLiteral("p"));
  for (const QString& month : std::as_const(nearBirthday)) {
    const Range persons = keptMonths(postgres, personMonth, from, to);
    const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
    Range range{QStringLiteral(" WHERE p.出生年月 >= ? AND p.出生年月 < ? AND %1 AND %2 = ? AND %3")
                    .arg(StatisticsCounts::untypedAge(db, QStringLiteral("p")),
                         StatisticsCounts::ageKey(db, QStringLiteral("p")), persons.where),
                {}};
    if (postgres)
      range.values << first << first.addMonths(1);
    else
      range.values << month << QString(month + QLatin1Char('~'));
    range.values << QString(QStringLiteral("b:") + month);
    range.values += persons.values;
    countRows(db, grouping, range, today, tally);
  }
  for (const auto& [first, last] : partialMonths(from, to)) {
    Range range{QStringLiteral(" WHERE p.登记时间 >= ? AND p.登记时间 <= ?"), {first, last}};
    if (!postgres) {
      // Only the days kept as plain dates: any other value is kept whole.
      range.where += QStringLiteral(" AND %1 = ?").arg(personMonth);
      range.values << monthOf(first);
    }
    countRows(db, grouping, range, today, tally);
  }
}

// The groups with their labels, in their order.
StatisticsTable tableOf(const QSqlDatabase& db, Grouping grouping, const Tally& tally) {
  Groups groups;
  StatisticsTable table;
  if (byCertificates(grouping)) {
    QHash<qint64, QString> typeNames;
    if (grouping == Grouping::CertificateType) {
      // Every type shows, also one never issued.
      QSqlQuery types =
          Sql::exec(db, QStringLiteral("SELECT 编号, 类型名称 FROM t_type ORDER BY 编号"));
      for (int rank = 0; types.next(); ++rank) {
        const QString name = types.value(1).toString().trimmed();
        const QString label = name.isEmpty() ? StatisticsQuery::notFilled() : name;
        typeNames.insert(types.value(0).toLongLong(), label);
        groups.at(label, rank);
      }
    }
    for (const Entry& entry : tally.entries) {
      if (entry.persons == 0 && entry.issued == 0) continue;
      const QVariant& value = entry.value;
      Group* group = nullptr;
      if (grouping == Grouping::CertificateType) {
        const auto name = typeNames.constFind(value.toLongLong());
        group = value.isNull() || name == typeNames.constEnd()
                    ? &groups.at(StatisticsQuery::unknown(), kLast - 1)
                    : &groups.at(*name);
      } else {
        group = value.isNull() || value.toString().isEmpty()
                    ? &groups.at(StatisticsQuery::unknown(), kLast - 1)
                    : &groups.at(value.toString());
      }
      group->row.issued += entry.issued;
      group->row.persons += entry.persons;
    }
    table.totalIssued = tally.issued;
    table.totalPersons = tally.persons;
    groups.at(StatisticsQuery::notIssued(), kLast).row.persons = tally.persons - tally.holders;
    table.rows = groups.rows(grouping == Grouping::CertificateType ? Groups::Order::Rank
                                                                   : Groups::Order::Label);
    return table;
  }

  if (grouping == Grouping::AgeBand) {
    for (int band = 0; band < StatisticsQuery::ageBands().size(); ++band)
      groups.at(StatisticsQuery::ageBands().at(band), band);
    groups.at(StatisticsQuery::unknown(), kLast);
  } else if (grouping == Grouping::Issued) {
    groups.at(StatisticsQuery::issued(), 0);
    groups.at(StatisticsQuery::notIssued(), 1);
  }
  auto groupOf = [&](const QVariant& value) -> Group& {
    if (grouping == Grouping::Issued)
      return groups.at(value.toBool() ? StatisticsQuery::issued() : StatisticsQuery::notIssued());
    if (grouping == Grouping::AgeBand) {
      if (value.isNull()) return groups.at(StatisticsQuery::unknown());
      const int band = bandOf(value.toInt());
      return band < 0 ? groups.at(StatisticsQuery::unknown())
                      : groups.at(StatisticsQuery::ageBands().at(band));
    }
    const QString text = value.toString();
    if (value.isNull() || text.isEmpty()) return groups.at(StatisticsQuery::notFilled(), kLast);
    return groups.at(text);
  };
  for (const Entry& entry : tally.entries) {
    if (entry.persons == 0 && entry.issued == 0) continue;
    Group& group = groupOf(entry.value);
    group.row.persons += entry.persons;
    group.row.issued += entry.issued;
  }
  const Groups::Order order = grouping == Grouping::RegistrationMonth ? Groups::Order::Label
                              : grouping == Grouping::AgeBand || grouping == Grouping::Issued
                                  ? Groups::Order::Rank
                                  : Groups::Order::Persons;
  table.rows = groups.rows(order);
  for (const StatisticsRow& row : table.rows) {
    table.totalPersons += row.persons;
    table.totalIssued += row.issued;
  }
  return table;
}

}  // namespace

StatisticsTable StatisticsQuery::count(Grouping grouping, const QDate& from, const QDate& to,
                                       const QDate& today) const {
  Tally tally;
  if (StatisticsCounts::available(db_))
    countKept(db_, grouping, from, to, today, tally);
  else
    countRows(db_, grouping, rangeOf(from, to), today, tally);
  return tableOf(db_, grouping, tally);
}
