/*
 * Turns an OldRegister's raw values into a MigrationPlan without touching any database. Planner
 * checks keys and dates, adding to the plan's problems while still returning a value, so one pass
 * collects every problem rather than stopping at the first. Persons are converted column by
 * column, then levels, types, certificates and users. Duplicate certificates, failing identity
 * numbers and clashing user names become reminders, which never stop the migration. freeName is
 * shared with RegisterMigration, which runs it again against the accounts a database already
 * holds.
 */
#include "migrate/MigrationPlan.h"

#include <QHash>
#include <QSet>

#include "data/DateText.h"
#include "data/IdentityNumber.h"
#include "migrate/OldRegister.h"

namespace {

// The row as the clerk finds it in the old table: its place and its key.
QString where(const QString& table, qsizetype index, const QVariant& key = {}) {
  // The index is zero-based, so the row at index 3 reads 第4行, and the key is appended only when
  // known: with key 17 the text is "t_person 第4行（编号17）".
  QString text = QStringLiteral("%1 第%2行").arg(table).arg(index + 1);
  if (!key.isNull()) text += QStringLiteral("（编号%1）").arg(key.toLongLong());
  return text;
}

class Planner {
 public:
  explicit Planner(MigrationPlan& plan) : plan_(plan) {}

  // A key column's value; a problem when it is missing, not positive, or taken by an earlier row.
  QVariant key(const QString& table, qsizetype index, const QVariant& value, QSet<qint64>& seen) {
    // Only a LongLong value counts as a key; Null or any other type gives an empty QVariant, which
    // where() then leaves out of the place text.
    if (value.isNull() || value.typeId() != QMetaType::LongLong) {
      plan_.problems << QStringLiteral("%1：没有编号").arg(where(table, index));
      return {};
    }
    const qint64 key = value.toLongLong();
    if (key <= 0)
      plan_.problems << QStringLiteral("%1：编号不是正数").arg(where(table, index, value));
    else if (seen.contains(key))
      plan_.problems
          << QStringLiteral("%1：编号重复，与前面一行相同").arg(where(table, index, value));
    // A non-positive or repeated key is still remembered and returned after its problem is noted,
    // so a third row with key 5 reports a duplicate again.
    seen.insert(key);
    return key;
  }

  // A date column's value as a date Velmora keeps, Null for none; a problem otherwise.
  QVariant date(const QString& place, const QString& column, const QVariant& value) {
    // Null and blank text both become a Null date, which is stored as no date and is not a
    // problem.
    if (value.isNull()) return QVariant(QMetaType(QMetaType::QDate));
    QDate day;
    if (value.typeId() == QMetaType::QString) {
      const QString text = value.toString().trimmed();
      if (text.isEmpty()) return QVariant(QMetaType(QMetaType::QDate));
      // Text goes through DateText::parse and any other kind through OldRegister::dateOf; whatever
      // either returns must then pass DateText::isStorable.
      day = DateText::parse(text);
    } else {
      day = OldRegister::dateOf(value);
    }
    if (!DateText::isStorable(day)) {
      // A rejected date still returns a Null date, so the row keeps its full column count.
      plan_.problems << QStringLiteral("%1：%2不是1至9999年之间的日期").arg(place, column);
      return QVariant(QMetaType(QMetaType::QDate));
    }
    return day;
  }

 private:
  MigrationPlan& plan_;
};

}  // namespace

MigrationPlan MigrationPlan::of(const OldRegister& old) {
  MigrationPlan plan;
  plan.fileName = old.fileName;
  Planner planner(plan);

  const QStringList& personColumns = old.persons.columns;
  QSet<qint64> personKeys;
  // These positions come from Velmora's column names, and values is built in the same order with
  // the key at 0, so they index values as well as row.
  const qsizetype kindAt = personColumns.indexOf(QStringLiteral("证件类型"));
  const qsizetype numberAt = personColumns.indexOf(QStringLiteral("证件号码"));
  const qsizetype issuedAt = personColumns.indexOf(QStringLiteral("是否办理"));
  static const QSet<QString> kDates = {QStringLiteral("出生年月"), QStringLiteral("下岗时间"),
                                       QStringLiteral("登记时间")};
  plan.persons.reserve(old.persons.rows.size());
  for (qsizetype i = 0; i < old.persons.rows.size(); ++i) {
    const QVariantList& row = old.persons.rows.at(i);
    QVariantList values;
    values.reserve(row.size());
    // Column 0 is the key; place names the row by it for every later message about this row.
    const QVariant key = planner.key(old.persons.name, i, row.at(0), personKeys);
    values << key;
    const QString place = where(old.persons.name, i, key);
    for (qsizetype c = 1; c < row.size(); ++c) {
      // 是否办理 becomes a bool, the three date columns go through planner.date, and every other
      // column becomes text via textOf, so an age stored as 45.0 arrives as "45".
      if (c == issuedAt)
        values << QVariant(row.at(c).toBool());
      else if (kDates.contains(personColumns.at(c)))
        values << planner.date(place, personColumns.at(c), row.at(c));
      else
        values << OldRegister::textOf(row.at(c));
    }
    const QString number = values.at(numberAt).toString();
    // Identity numbers are checked only where the trimmed kind reads 身份证; a failing number is a
    // reminder, never a problem.
    if (values.at(kindAt).toString().trimmed() == QStringLiteral("身份证")) {
      const IdentityNumber::Problem problem = IdentityNumber::problemOf(number.trimmed());
      if (problem != IdentityNumber::Problem::None)
        plan.reminders << QStringLiteral("提醒：%1：证件号码%2%3")
                              .arg(place, number, IdentityNumber::reason(problem));
    }
    plan.persons << values;
  }

  QSet<qint64> levelKeys;
  for (qsizetype i = 0; i < old.levels.rows.size(); ++i) {
    const QVariantList& row = old.levels.rows.at(i);
    // Levels keep columns 0 and 1 and types 0 to 2, each table with its own key set, so a key may
    // repeat across tables but not within one.
    plan.levels << QVariantList{planner.key(old.levels.name, i, row.at(0), levelKeys),
                                OldRegister::textOf(row.at(1))};
  }
  QSet<qint64> typeKeys;
  for (qsizetype i = 0; i < old.types.rows.size(); ++i) {
    const QVariantList& row = old.types.rows.at(i);
    plan.types << QVariantList{planner.key(old.types.name, i, row.at(0), typeKeys),
                               OldRegister::textOf(row.at(1)), OldRegister::textOf(row.at(2))};
  }

  // One certificate of a type for a number: the same issue recorded twice is kept once.
  QSet<QPair<QString, qint64>> issues;
  for (qsizetype i = 0; i < old.favours.rows.size(); ++i) {
    const QVariantList& row = old.favours.rows.at(i);
    const QString number = OldRegister::textOf(row.at(0));
    const QVariant type = row.at(1);
    // A type that is neither Null nor an integer is a problem and the row is left out of the plan;
    // a Null type is stored as a Null 类型编号.
    if (!type.isNull() && type.typeId() != QMetaType::LongLong) {
      plan.problems << QStringLiteral("%1：类型编号不是整数").arg(where(old.favours.name, i));
      continue;
    }
    // Numbers compare case-folded, so "11010x" and "11010X" with type 3 are the same certificate
    // and the second is reported and skipped; rows with a Null type are never skipped as repeats.
    const QPair<QString, qint64> issue{number.toCaseFolded(), type.toLongLong()};
    if (!type.isNull() && issues.contains(issue)) {
      plan.reminders << QStringLiteral("提醒：%1：证件号码%2的这种优惠证前面已有记录，只保留一条")
                            .arg(where(old.favours.name, i), number);
      continue;
    }
    issues.insert(issue);
    plan.favours << QVariantList{number, type.isNull() ? QVariant(QMetaType(QMetaType::LongLong))
                                                       : QVariant(type.toLongLong())};
  }

  QStringList names;
  for (qsizetype i = 0; i < old.users.rows.size(); ++i) {
    const QVariantList& row = old.users.rows.at(i);
    const QString typed = OldRegister::textOf(row.at(0));
    // names holds only the names met earlier in the old file, so rows "Admin" then "admin" give
    // "admin (2)" and a reminder.
    const QString name = freeName(typed, names);
    if (name != typed)
      plan.reminders << QStringLiteral("%1：用户名%2与前面的用户重名，改名为%3")
                            .arg(where(old.users.name, i), typed, name);
    plan.users << User{
        name, OldRegister::textOf(row.at(1)),
        planner.date(where(old.users.name, i), QStringLiteral("注册时间"), row.at(2))};
  }

  // Columns the file has beyond Velmora's are named in one reminder per table.
  for (const OldRegister::TableRows* table : old.tables())
    if (!table->ignored.isEmpty())
      plan.reminders << QStringLiteral("表 %1 的列 %2 不导入")
                            .arg(table->name, table->ignored.join(QStringLiteral("、")));
  return plan;
}

QString MigrationPlan::counts() const {
  // Counts are the sizes of the plan's lists, so certificates skipped as repeats or dropped for a
  // bad type are not counted.
  return QStringLiteral("人员 %1 行，职称 %2 行，优惠证类型 %3 行，优惠证 %4 行，用户 %5 行")
      .arg(persons.size())
      .arg(levels.size())
      .arg(types.size())
      .arg(favours.size())
      .arg(users.size());
}

QString MigrationPlan::freeName(const QString& name, QStringList& taken) {
  const auto isTaken = [&](const QString& candidate) {
    return std::any_of(taken.begin(), taken.end(), [&](const QString& t) {
      return t.compare(candidate, Qt::CaseInsensitive) == 0;
    });
  };
  QString result = name;
  // Counting from 2: with taken holding "Ann" and "ann (2)", "ANN" tries "ANN (2)", which matches
  // case-insensitively, and ends at "ANN (3)"; the suffix always goes on the original name, never
  // on an earlier attempt.
  for (int n = 2; isTaken(result); ++n) result = QStringLiteral("%1 (%2)").arg(name).arg(n);
  // The chosen name joins taken, so the next call avoids it too.
  taken << result;
  return result;
}
