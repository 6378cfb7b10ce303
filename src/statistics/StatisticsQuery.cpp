#include "statistics/StatisticsQuery.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

#include "data/Database.h"
#include "data/SqlQuery.h"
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

StatisticsTable StatisticsQuery::count(Grouping grouping, const QDate& from, const QDate& to,
                                       const QDate& today) const {
  const bool postgres = Database::isPostgres(db_);
  const Range range = rangeOf(from, to);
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
      QSqlQuery types =
          Sql::exec(db_, QStringLiteral("SELECT 编号, 类型名称 FROM t_type ORDER BY 编号"));
      for (int rank = 0; types.next(); ++rank) {
        const QString name = types.value(1).toString().trimmed();
        const QString label = name.isEmpty() ? notFilled() : name;
        typeNames.insert(types.value(0).toLongLong(), label);
        groups.at(label, rank);
      }
    } else if (IssueTimeColumn::exists(db_)) {
      key = monthKey(postgres, QStringLiteral("f.办理时间"));
    } else {
      // Issued before the moment of each issue was kept: when is not known.
      key = {QStringLiteral("NULL"), {}};
    }
    QSqlQuery certificates = grouped(
        db_, QStringLiteral("count(*), count(DISTINCT p.编号)") + kCertificates, key, range);
    while (certificates.next()) {
      const QVariant value = certificates.value(0);
      Group* group = nullptr;
      if (grouping == Grouping::CertificateType) {
        const auto name = typeNames.constFind(value.toLongLong());
        group = value.isNull() || name == typeNames.constEnd() ? &groups.at(unknown(), kLast - 1)
                                                               : &groups.at(*name);
      } else {
        group = value.isNull() || value.toString().isEmpty() ? &groups.at(unknown(), kLast - 1)
                                                             : &groups.at(value.toString());
      }
      group->row.issued += certificates.value(1).toLongLong();
      group->row.persons += certificates.value(2).toLongLong();
    }
    QSqlQuery totals = Sql::exec(
        db_,
        QStringLiteral("SELECT count(*), count(DISTINCT p.编号)") + kCertificates + range.where,
        range.values);
    qint64 holders = 0;
    if (totals.next()) {
      table.totalIssued = totals.value(0).toLongLong();
      holders = totals.value(1).toLongLong();
    }
    table.totalPersons =
        Sql::scalar(db_, QStringLiteral("SELECT count(*) FROM t_person p") + range.where,
                    range.values)
            .toLongLong();
    groups.at(notIssued(), kLast).row.persons = table.totalPersons - holders;
    table.rows = groups.rows(grouping == Grouping::CertificateType ? Groups::Order::Rank
                                                                   : Groups::Order::Label);
    return table;
  }

  // Grouped by the persons: one statement counts the persons, one the certificates issued to
  // them.
  Key key;
  switch (grouping) {
    case Grouping::RegistrationMonth:
      key = monthKey(postgres, QStringLiteral("p.登记时间"));
      break;
    case Grouping::District:
      key = textKey(postgres, QStringLiteral("p.所在区"));
      break;
    case Grouping::Sex:
      key = textKey(postgres, QStringLiteral("p.人员性别"));
      break;
    case Grouping::Title:
      key = textKey(postgres, QStringLiteral("p.人员职称"));
      break;
    case Grouping::AgeBand:
      key = ageKey(postgres, today);
      for (int band = 0; band < ageBands().size(); ++band) groups.at(ageBands().at(band), band);
      groups.at(unknown(), kLast);
      break;
    case Grouping::Issued:
      key = {QStringLiteral("p.是否办理"), {}};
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
  QSqlQuery persons = grouped(db_, QStringLiteral("count(*) FROM t_person p"), key, range);
  while (persons.next()) groupOf(persons.value(0)).row.persons += persons.value(1).toLongLong();
  QSqlQuery certificates = grouped(db_, QStringLiteral("count(*)") + kCertificates, key, range);
  while (certificates.next())
    groupOf(certificates.value(0)).row.issued += certificates.value(1).toLongLong();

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
