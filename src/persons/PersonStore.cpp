/*
 * Maps t_person rows to and from PersonRecord and writes an audit entry after each insert, update
 * and delete. Every read uses the selectColumns list, and read depends on its order by index.
 * Writes use kPanelColumns, and panelValues must list the same eighteen columns in the same order.
 * The log helpers walk those columns again as text: described gives a whole row and changes gives
 * only the columns that differ. Update also uses changes to skip a save that alters nothing.
 */
#include "persons/PersonStore.h"

#include <QSqlQuery>
#include <QVariant>

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/DateText.h"
#include "data/IdentityNumber.h"
#include "data/SqlQuery.h"

namespace {

// An invalid date is bound as a null QDate-typed variant, so the column is written as NULL.
QVariant dateValue(const QDate& date) {
  return date.isValid() ? QVariant(date) : QVariant(QMetaType::fromType<QDate>());
}

// A NULL column reads as the empty string, which is how PersonRecord holds missing text.
QString textOf(const QVariant& value) {
  return value.isNull() ? QString() : value.toString();
}

// The indices follow selectColumns exactly: 0 is 编号, 18 是否办理 and 19 备注. Reordering that list
// without changing this function misassigns every field after the moved one.
PersonRecord read(const QSqlQuery& query) {
  PersonRecord person;
  person.id = query.value(0).toLongLong();
  person.name = textOf(query.value(1));
  person.sex = textOf(query.value(2));
  person.age = textOf(query.value(3));
  person.birthday = DateText::fromColumn(query.value(4));
  person.formerEmployer = textOf(query.value(5));
  person.title = textOf(query.value(6));
  person.laidOff = DateText::fromColumn(query.value(7));
  person.reason = textOf(query.value(8));
  person.city = textOf(query.value(9));
  person.district = textOf(query.value(10));
  person.address = textOf(query.value(11));
  person.postcode = textOf(query.value(12));
  person.homePhone = textOf(query.value(13));
  person.mobile = textOf(query.value(14));
  person.registered = DateText::fromColumn(query.value(15));
  person.idType = textOf(query.value(16));
  person.idNumber = textOf(query.value(17));
  person.issued = query.value(18).toBool();
  person.remarks = textOf(query.value(19));
  return person;
}

// The panel's columns in the order the windows write them, with their values.
QVariantList panelValues(const PersonRecord& p) {
  // There are eighteen values, one for each name in kPanelColumns and in the same order. Insert
  // and update bind them by position, so a new column has to be added to both lists.
  return {Sql::text(p.name),
          Sql::text(p.sex),
          Sql::text(p.age),
          dateValue(p.birthday),
          Sql::text(p.formerEmployer),
          Sql::text(p.title),
          dateValue(p.laidOff),
          Sql::text(p.reason),
          Sql::text(p.city),
          Sql::text(p.district),
          Sql::text(p.address),
          Sql::text(p.postcode),
          Sql::text(p.homePhone),
          Sql::text(p.mobile),
          dateValue(p.registered),
          Sql::text(p.idType),
          Sql::text(p.idNumber),
          Sql::text(p.remarks)};
}

const QString kPanelColumns = QStringLiteral(
    "人员姓名, 人员性别, 人员年龄, 出生年月, 前工作单位, 人员职称, 下岗时间, 下岗原因, 所在城市, "
    "所在区, 详细地址, 邮政编码, 家庭电话, 手机, 登记时间, 证件类型, 证件号码, 备注");

// The panel's columns with their values as text, for the log.
QList<std::pair<QString, QString>> logFields(const PersonRecord& p) {
  // An invalid date logs as the empty string, so described leaves it out and changes sees a
  // cleared date as going to empty.
  const auto date = [](const QDate& d) { return d.isValid() ? DateText::shortDate(d) : QString(); };
  return {{QStringLiteral("人员姓名"), p.name},
          {QStringLiteral("人员性别"), p.sex},
          {QStringLiteral("人员年龄"), p.age},
          {QStringLiteral("出生年月"), date(p.birthday)},
          {QStringLiteral("前工作单位"), p.formerEmployer},
          {QStringLiteral("人员职称"), p.title},
          {QStringLiteral("下岗时间"), date(p.laidOff)},
          {QStringLiteral("下岗原因"), p.reason},
          {QStringLiteral("所在城市"), p.city},
          {QStringLiteral("所在区"), p.district},
          {QStringLiteral("详细地址"), p.address},
          {QStringLiteral("邮政编码"), p.postcode},
          {QStringLiteral("家庭电话"), p.homePhone},
          {QStringLiteral("手机"), p.mobile},
          {QStringLiteral("登记时间"), date(p.registered)},
          {QStringLiteral("证件类型"), p.idType},
          {QStringLiteral("证件号码"), p.idNumber},
          {QStringLiteral("备注"), p.remarks}};
}

// Every filled column: 人员姓名=张三; 证件号码=...
QString described(const PersonRecord& p) {
  QStringList parts;
  // Empty values are dropped, so a person with only a name logs as "人员姓名=张三".
  for (const auto& [column, value] : logFields(p))
    if (!value.isEmpty()) parts << column + QLatin1Char('=') + value;
  return parts.join(QStringLiteral("; "));
}

// The columns that differ, with the values before and after: 人员姓名: 张三 → 李四
QString changes(const PersonRecord& before, const PersonRecord& after) {
  const auto old = logFields(before);
  const auto now = logFields(after);
  QStringList parts;
  // Entries are paired by index, which relies on both lists coming from logFields in one order.
  // Dates are compared by their log text. 编号 and 是否办理 are not in the lists, so records that differ
  // only in those give an empty result.
  for (qsizetype i = 0; i < old.size(); ++i)
    if (old.at(i).second != now.at(i).second)
      parts
          << QStringLiteral("%1: %2 → %3").arg(old.at(i).first, old.at(i).second, now.at(i).second);
  return parts.join(QStringLiteral("; "));
}

}  // namespace

PersonStore::PersonStore(QSqlDatabase db) : db_(std::move(db)) {}

const QString& PersonStore::selectColumns() {
  // Built once, on the first call. 编号 and 是否办理 appear here but not in kPanelColumns, because
  // update leaves them as they are.
  static const QString value = QStringLiteral(
      "编号, 人员姓名, 人员性别, 人员年龄, 出生年月, 前工作单位, 人员职称, 下岗时间, 下岗原因, "
      "所在城市, 所在区, 详细地址, 邮政编码, 家庭电话, 手机, 登记时间, 证件类型, 证件号码, "
      "是否办理, 备注");
  return value;
}

std::optional<PersonRecord> PersonStore::findById(qint64 id) const {
  QSqlQuery query = Sql::exec(
      db_,
      QStringLiteral("SELECT ") + selectColumns() + QStringLiteral(" FROM t_person WHERE 编号 = ?"),
      {id});
  if (!query.next()) return std::nullopt;
  return read(query);
}

std::optional<PersonRecord> PersonStore::findByIdNumber(const QString& idNumber) const {
  QSqlQuery query =
      Sql::exec(db_,
                QStringLiteral("SELECT ") + selectColumns() +
                    QStringLiteral(" FROM t_person WHERE 证件号码 = ? ORDER BY 编号 LIMIT 1"),
                {idNumber});
  if (!query.next()) return std::nullopt;
  return read(query);
}

std::optional<PersonRecord> PersonStore::findAnotherWithIdNumber(const QString& idNumber,
                                                                 qint64 exceptId) const {
  // The typed number comes first, then whatever IdentityNumber::otherForms returns for it.
  const QStringList forms = QStringList{idNumber} + IdentityNumber::otherForms(idNumber);
  QVariantList values;
  for (const QString& form : forms) values << form;
  values << exceptId;
  // There is one placeholder per form: with three forms, "?, " repeated twice plus "?)" gives "?,
  // ?, ?)". exceptId is bound last, for the 编号 <> ? that follows.
  QSqlQuery query = Sql::exec(db_,
                              QStringLiteral("SELECT ") + selectColumns() +
                                  QStringLiteral(" FROM t_person WHERE 证件号码 IN (") +
                                  QStringLiteral("?, ").repeated(forms.size() - 1) +
                                  QStringLiteral("?) AND 编号 <> ? ORDER BY 编号 LIMIT 1"),
                              values);
  if (!query.next()) return std::nullopt;
  return read(query);
}

qint64 PersonStore::insert(const PersonRecord& person) const {
  QVariantList values = panelValues(person);
  // 是否办理 is bound false after the eighteen panel values, which makes nineteen placeholders:
  // eighteen "?, " and a final "?)".
  values << false;
  QString statement = QStringLiteral("INSERT INTO t_person(") + kPanelColumns +
                      QStringLiteral(", 是否办理) VALUES(") + QStringLiteral("?, ").repeated(18) +
                      QStringLiteral("?)");
  qint64 id = 0;
  if (Database::isPostgres(db_)) {
    // The PostgreSQL driver has no last insert id for identity columns.
    QSqlQuery query = Sql::exec(db_, statement + QStringLiteral(" RETURNING 编号"), values);
    id = query.next() ? query.value(0).toLongLong() : 0;
  } else {
    // Other drivers report the new 编号 through lastInsertId on the executed query.
    id = Sql::exec(db_, statement, values).lastInsertId().toLongLong();
  }
  // The new 编号 is the log key and the filled columns are its text.
  AuditLog(db_).record(AuditLog::kPersonAdded, QString::number(id), described(person));
  return id;
}

bool PersonStore::update(qint64 id, const PersonRecord& person) const {
  // The stored row is read first, both to report a missing 编号 as false and to supply the
  // before-values for changes.
  const std::optional<PersonRecord> before = findById(id);
  if (!before) return false;
  // Saved unchanged: nothing is written, and the log gets no empty line.
  const QString changed = changes(*before, person);
  if (changed.isEmpty()) return true;
  QStringList assignments;
  // Splitting on ", " turns the shared column list into "人员姓名 = ?, 人员性别 = ?, …", so the separators
  // in that list must stay exactly ", ".
  for (const QString& column : kPanelColumns.split(QStringLiteral(", ")))
    assignments << column + QStringLiteral(" = ?");
  QVariantList values = panelValues(person);
  // 编号 is bound last, matching the WHERE placeholder that follows the eighteen assignments.
  values << id;
  QSqlQuery query =
      Sql::exec(db_,
                QStringLiteral("UPDATE t_person SET ") + assignments.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE 编号 = ?"),
                values);
  // No affected row means nothing was written, so nothing is logged.
  if (query.numRowsAffected() < 1) return false;
  AuditLog(db_).record(AuditLog::kPersonChanged, QString::number(id), changed);
  return true;
}

bool PersonStore::remove(qint64 id) const {
  // The row is read before the delete so the log can record what it held.
  const std::optional<PersonRecord> before = findById(id);
  if (!before) return false;
  QSqlQuery query = Sql::exec(db_, QStringLiteral("DELETE FROM t_person WHERE 编号 = ?"), {id});
  if (query.numRowsAffected() < 1) return false;
  AuditLog(db_).record(AuditLog::kPersonDeleted, QString::number(id), described(*before));
  return true;
}
