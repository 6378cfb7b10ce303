#include "statistics/StatisticsQuery.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

#include "data/Database.h"
#include "data/RegisterCounts.h"
#include "data/SqlQuery.h"
#include "statistics/IssueTimeColumn.h"

namespace {

// Conditions on t_person p, all to hold, with their values.
struct Range {
  QStringList conditions;
  QVariantList values;

  // " WHERE ...", or empty for none.
  QString where() const {
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  }
  Range& operator+=(const Range& other) {
    conditions += other.conditions;
    values += other.values;
    return *this;
  }
};

Range condition(const QString& sql, const QVariantList& values = {}) {
  return {{sql}, values};
}

// The registration days, both included (an invalid day leaves that side open). unindexed
// (SQLite only, whose planner takes no index for a column under a unary plus): another
// condition narrows far more than the registration day's index would.
Range rangeOf(const QDate& from, const QDate& to, bool unindexed = false) {
  const QString column = unindexed ? QStringLiteral("+p.登记时间") : QStringLiteral("p.登记时间");
  Range range;
  if (from.isValid()) range += condition(column + QStringLiteral(" >= ?"), {from});
  if (to.isValid()) range += condition(column + QStringLiteral(" <= ?"), {to});
  return range;
}

QString monthText(const QDate& date) {
  return date.toString(QStringLiteral("yyyy-MM"));
}

// How a range of registration days is counted: the whole months in it from the kept counts,
// the days before and after them from the register.
struct Plan {
  bool counts = false;
  QString monthsWhere;  // on t_person_count's 月份, " AND ..." or empty
  QVariantList monthsValues;
  QDate first, last;    // the whole months' first and last day (invalid: open)
  QList<Range> direct;  // read from the register
};

Plan planOf(const QDate& from, const QDate& to, bool counts) {
  Plan plan;
  if (!counts) {
    plan.direct << rangeOf(from, to);
    return plan;
  }
  if (from.isValid())
    plan.first = from.day() == 1 ? from : QDate(from.year(), from.month(), 1).addMonths(1);
  if (to.isValid())
    plan.last = to.day() == to.daysInMonth() ? to : QDate(to.year(), to.month(), 1).addDays(-1);
  if (plan.first.isValid() && plan.last.isValid() && plan.first > plan.last) {
    plan.first = plan.last = QDate();
    plan.direct << rangeOf(from, to);
    return plan;
  }
  plan.counts = true;
  // Persons registered on no day count only where no range is given.
  if (from.isValid() || to.isValid()) plan.monthsWhere = QStringLiteral(" AND 月份 <> ''");
  if (plan.first.isValid()) {
    plan.monthsWhere += QStringLiteral(" AND 月份 >= ?");
    plan.monthsValues << monthText(plan.first);
    if (from < plan.first) plan.direct << rangeOf(from, plan.first.addDays(-1));
  }
  if (plan.last.isValid()) {
    plan.monthsWhere += QStringLiteral(" AND 月份 <= ?");
    plan.monthsValues << monthText(plan.last);
    if (to > plan.last) plan.direct << rangeOf(plan.last.addDays(1), to);
  }
  return plan;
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
    // age() of a birth day less than a year ahead is 0 years: a birth day to come is unknown.
    return {QStringLiteral("CASE WHEN %1 THEN trim(p.人员年龄::text)::int WHEN p.出生年月 > CAST(? "
                           "AS date) THEN -1 ELSE extract(year FROM age(CAST(? AS timestamp), "
                           "p.出生年月::timestamp))::int END")
                .arg(RegisterCounts::ageTyped(true, QStringLiteral("p"))),
            {today, today}};
  return {QStringLiteral("CASE WHEN %1 THEN CAST(trim(p.人员年龄) AS INTEGER) ELSE "
                         "CAST(strftime('%Y', ?) AS INTEGER) - CAST(strftime('%Y', p.出生年月) AS "
                         "INTEGER) - (strftime('%m-%d', ?) < strftime('%m-%d', p.出生年月)) END")
              .arg(RegisterCounts::ageTyped(false, QStringLiteral("p"))),
          {today.toString(Qt::ISODate), today.toString(Qt::ISODate)}};
}

// The months of birth in which someone turns 0, 30, 40 or 50 today: of the persons born in
// them, the day of birth decides the band. In any other month the month decides it.
QList<QDate> turningMonths(const QDate& today) {
  QList<QDate> months;
  for (int years : {0, 30, 40, 50}) months << QDate(today.year() - years, today.month(), 1);
  return months;
}

// The persons born in each of those months whose age is not typed, a month at a time (one
// range of the index of birth days each).
QList<Range> bornInTurningMonths(bool postgres, const QDate& today) {
  QList<Range> ranges;
  for (const QDate& month : turningMonths(today))
    // On SQLite the month is also the one the counts took from the text (a day such as
    // 1994-06-31 is July's there).
    ranges << condition(
        QStringLiteral("p.出生年月 >= ? AND p.出生年月 < ? AND %1%2")
            .arg(RegisterCounts::ageNotTyped(postgres, QStringLiteral("p")),
                 postgres ? QString() : QStringLiteral(" AND strftime('%Y-%m', p.出生年月) = ?")),
        postgres ? QVariantList{month, month.addMonths(1)}
                 : QVariantList{month, month.addMonths(1), monthText(month)});
  return ranges;
}

// An age kept in the counts ('n' and the first age of the typed age's band, 'b' and the month
// of birth), in whole years on `today`; Null when neither is known. Never asked of a turning month.
QVariant ageOfCounted(const QString& value, const QDate& today) {
  if (value.startsWith(u'n')) return value.mid(1).toInt();
  const QDate born = QDate::fromString(value.mid(1), QStringLiteral("yyyy-MM"));
  if (!value.startsWith(u'b') || !born.isValid()) return {};
  return today.year() - born.year() - (born.month() > today.month() ? 1 : 0);
}

// The certificates with their persons. few: the persons are a few days' registrations, whose
// certificates PostgreSQL is to look up one person at a time (it would otherwise read every
// certificate to join them); SQLite does so by itself.
QString certificatesOf(bool postgres, bool few) {
  if (postgres && few)
    return QStringLiteral(
        " FROM t_person p CROSS JOIN LATERAL (SELECT f.类型编号, f.办理时间 FROM t_favour f WHERE "
        "f.人员编号 = p.证件号码 OFFSET 0) AS f");
  return QStringLiteral(" FROM t_favour f JOIN t_person p ON p.证件号码 = f.人员编号");
}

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

QSqlQuery grouped(const QSqlDatabase& db, const QString& select, const Key& key,
                  const Range& range) {
  return Sql::exec(db,
                   QStringLiteral("SELECT %1, %2%3 GROUP BY 1").arg(key.sql, select, range.where()),
                   key.values + range.values);
}

// The kept counts of one kind over the plan's whole months, by value (or by month): the
// value ('' as Null), persons, certificates.
QSqlQuery counted(const QSqlDatabase& db, const Plan& plan, QChar kind,
                  const QString& by = QStringLiteral("值"), const QString& extra = {},
                  const QVariantList& extraValues = {}) {
  return Sql::exec(db,
                   QStringLiteral("SELECT nullif(%1, ''), sum(人数), sum(次数) FROM t_person_count "
                                  "WHERE 类 = ?%2%3 GROUP BY 1 HAVING sum(人数) <> 0 OR sum(次数) "
                                  "<> 0")
                       .arg(by, plan.monthsWhere, extra),
                   QVariantList{QString(kind)} + plan.monthsValues + extraValues);
}

}  // namespace

StatisticsQuery::StatisticsQuery(QSqlDatabase db, Source source)
    : db_(std::move(db)), source_(source) {}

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

StatisticsTable StatisticsQuery::count(Grouping grouping, const QDate& from, const QDate& to,
                                       const QDate& today) const {
  const bool postgres = Database::isPostgres(db_);
  const Plan plan = planOf(from, to, source_ == Source::Counts && RegisterCounts::kept(db_));
  // With the counts kept, the register is read only for a few persons.
  const QString issuedFrom = certificatesOf(postgres, plan.counts);
  Groups groups;
  StatisticsTable table;

  if (grouping == Grouping::CertificateType || grouping == Grouping::IssueMonth) {
    // Grouped by the certificates: the persons of a group are those holding one of its
    // certificates, and the persons holding none make a group of their own.
    Key key;
    QHash<qint64, QString> typeNames;
    if (grouping == Grouping::CertificateType) {
      // Every type shows, also one never issued.
      key = {QStringLiteral("f.类型编号"), {}};
      // A group a type, not a name: two types of one name are told apart by their numbers,
      // and a person holding both counts once in each.
      QList<std::pair<qint64, QString>> types;
      QHash<QString, int> named;
      QSqlQuery rows =
          Sql::exec(db_, QStringLiteral("SELECT 编号, 类型名称 FROM t_type ORDER BY 编号"));
      while (rows.next()) {
        const QString name = rows.value(1).toString().trimmed();
        types.append({rows.value(0).toLongLong(), name.isEmpty() ? notFilled() : name});
        ++named[types.last().second.toCaseFolded()];
      }
      for (int rank = 0; rank < types.size(); ++rank) {
        const auto& [number, name] = types.at(rank);
        const QString label = named.value(name.toCaseFolded()) > 1
                                  ? QStringLiteral("%1（%2）").arg(name).arg(number)
                                  : name;
        typeNames.insert(number, label);
        groups.at(label, rank);
      }
    } else if (IssueTimeColumn::exists(db_)) {
      key = monthKey(postgres, QStringLiteral("f.办理时间"));
    } else {
      // Issued before the moment of each issue was kept: when is not known.
      key = {QStringLiteral("NULL"), {}};
    }
    auto add = [&](const QVariant& value, qint64 issued, qint64 persons) {
      Group* group = nullptr;
      if (grouping == Grouping::CertificateType) {
        const auto name = typeNames.constFind(value.toLongLong());
        group = value.isNull() || name == typeNames.constEnd() ? &groups.at(unknown(), kLast - 1)
                                                               : &groups.at(*name);
      } else {
        group = value.isNull() || value.toString().isEmpty() ? &groups.at(unknown(), kLast - 1)
                                                             : &groups.at(value.toString());
      }
      group->row.issued += issued;
      group->row.persons += persons;
    };
    qint64 holders = 0;
    for (const Range& range : plan.direct) {
      QSqlQuery certificates =
          grouped(db_, QStringLiteral("count(*), count(DISTINCT p.编号)") + issuedFrom, key, range);
      while (certificates.next())
        add(certificates.value(0), certificates.value(1).toLongLong(),
            certificates.value(2).toLongLong());
      QSqlQuery totals = Sql::exec(
          db_,
          QStringLiteral("SELECT count(*), count(DISTINCT p.编号)") + issuedFrom + range.where(),
          range.values);
      if (totals.next()) {
        table.totalIssued += totals.value(0).toLongLong();
        holders += totals.value(1).toLongLong();
      }
      table.totalPersons +=
          Sql::scalar(db_, QStringLiteral("SELECT count(*) FROM t_person p") + range.where(),
                      range.values)
              .toLongLong();
    }
    if (plan.counts) {
      QSqlQuery certificates =
          counted(db_, plan, grouping == Grouping::CertificateType ? u'T' : u'M');
      while (certificates.next())
        add(certificates.value(0), certificates.value(2).toLongLong(),
            certificates.value(1).toLongLong());
      QSqlQuery totals = counted(db_, plan, u'H', QStringLiteral("月份"));
      while (totals.next()) {
        table.totalIssued += totals.value(2).toLongLong();
        holders += totals.value(1).toLongLong();
      }
      QSqlQuery persons = counted(db_, plan, u'i', QStringLiteral("月份"));
      while (persons.next()) table.totalPersons += persons.value(1).toLongLong();
    }
    groups.at(notIssued(), kLast).row.persons = table.totalPersons - holders;
    table.rows = groups.rows(grouping == Grouping::CertificateType ? Groups::Order::Rank
                                                                   : Groups::Order::Label);
    return table;
  }

  // Grouped by the persons: one statement counts the persons, one the certificates issued to
  // them.
  Key key;
  QChar kind;
  switch (grouping) {
    case Grouping::RegistrationMonth:
      key = monthKey(postgres, QStringLiteral("p.登记时间"));
      kind = u'i';
      break;
    case Grouping::District:
      key = textKey(postgres, QStringLiteral("p.所在区"));
      kind = u'd';
      break;
    case Grouping::Sex:
      key = textKey(postgres, QStringLiteral("p.人员性别"));
      kind = u's';
      break;
    case Grouping::Title:
      key = textKey(postgres, QStringLiteral("p.人员职称"));
      kind = u't';
      break;
    case Grouping::AgeBand:
      key = ageKey(postgres, today);
      kind = u'a';
      for (int band = 0; band < ageBands().size(); ++band) groups.at(ageBands().at(band), band);
      groups.at(unknown(), kLast);
      break;
    case Grouping::Issued:
      key = {QStringLiteral("p.是否办理"), {}};
      kind = u'i';
      groups.at(issued(), 0);
      groups.at(notIssued(), 1);
      break;
    default:
      break;
  }
  auto groupOf = [&](const QVariant& value) -> Group& {
    if (grouping == Grouping::Issued) return groups.at(value.toBool() ? issued() : notIssued());
    if (grouping == Grouping::AgeBand) {
      if (value.isNull()) return groups.at(unknown());
      const int age = value.toInt();
      if (age < 0) return groups.at(unknown());
      return groups.at(ageBands().at(age < 30 ? 0 : age < 40 ? 1 : age < 50 ? 2 : 3));
    }
    const QString text = value.toString();
    if (value.isNull() || text.isEmpty()) return groups.at(notFilled(), kLast);
    return groups.at(text);
  };
  QList<Range> direct = plan.direct;
  if (plan.counts && grouping == Grouping::AgeBand)
    for (const Range& born : bornInTurningMonths(postgres, today))
      direct << (rangeOf(plan.first, plan.last, !postgres) += born);
  for (const Range& range : direct) {
    QSqlQuery persons = grouped(db_, QStringLiteral("count(*) FROM t_person p"), key, range);
    while (persons.next()) groupOf(persons.value(0)).row.persons += persons.value(1).toLongLong();
    QSqlQuery certificates = grouped(db_, QStringLiteral("count(*)") + issuedFrom, key, range);
    while (certificates.next())
      groupOf(certificates.value(0)).row.issued += certificates.value(1).toLongLong();
  }
  if (plan.counts) {
    QString extra;
    QVariantList extraValues;
    if (grouping == Grouping::AgeBand) {
      extra = QStringLiteral(" AND 值 NOT IN (?, ?, ?, ?)");
      for (const QDate& month : turningMonths(today))
        extraValues << QString(QStringLiteral("b") + monthText(month));
    }
    QSqlQuery rows = counted(
        db_, plan, kind,
        grouping == Grouping::RegistrationMonth ? QStringLiteral("月份") : QStringLiteral("值"),
        extra, extraValues);
    while (rows.next()) {
      const QVariant value = grouping == Grouping::AgeBand && !rows.value(0).isNull()
                                 ? ageOfCounted(rows.value(0).toString(), today)
                                 : rows.value(0);
      Group& group = groupOf(value);
      group.row.persons += rows.value(1).toLongLong();
      group.row.issued += rows.value(2).toLongLong();
    }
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
