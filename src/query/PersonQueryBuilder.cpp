#include "query/PersonQueryBuilder.h"

#include <QStringList>

namespace {

// Name and title: = keeps the 人员姓名 index usable; both engines compare these columns
// without regard to letter case (SQLite NOCASE and its LIKE, PostgreSQL citext).
void addText(QStringList& parts, QVariantList& values, const QString& column, const QString& text,
             bool substring) {
  if (text.isEmpty()) return;
  if (substring) {
    parts << column + QStringLiteral(" like ? escape '\\'");
    values << PersonQueryBuilder::containsPattern(text);
  } else {
    parts << column + QStringLiteral(" = ?");
    values << text;
  }
}

}  // namespace

PersonQueryBuilder::Condition PersonQueryBuilder::build(const PersonCriteria& criteria,
                                                       bool nameTrigrams) {
  QStringList parts;
  Condition condition;
  addText(parts, condition.values, QStringLiteral("人员姓名"), criteria.name, criteria.substring);
  // The index only narrows; the LIKE above still decides, so letter case and the escapes keep
  // their meaning. Its own LIKE knows no escape character, hence no wildcard in the text.
  if (nameTrigrams && criteria.substring && criteria.name.toUcs4().size() >= 3 &&
      !criteria.name.contains(u'%') && !criteria.name.contains(u'_') &&
      !criteria.name.contains(u'\\')) {
    parts << QStringLiteral(
        "编号 in (select rowid from t_person_name_trigrams where 人员姓名 like ?)");
    condition.values << QString(QLatin1Char('%') + criteria.name + QLatin1Char('%'));
  }
  addText(parts, condition.values, QStringLiteral("人员职称"), criteria.title, criteria.substring);
  if (criteria.issueState == QStringLiteral("是") || criteria.issueState == QStringLiteral("否")) {
    parts << QStringLiteral("是否办理 = ?");
    condition.values << (criteria.issueState == QStringLiteral("是"));
  }
  // Both days belong to the range: from D to D lists the persons registered on D.
  if (criteria.registeredFrom.isValid()) {
    parts << QStringLiteral("登记时间 >= ?");
    condition.values << criteria.registeredFrom;
  }
  if (criteria.registeredTo.isValid()) {
    parts << QStringLiteral("登记时间 <= ?");
    condition.values << criteria.registeredTo;
  }
  condition.where = parts.join(QStringLiteral(" and "));
  return condition;
}

QString PersonQueryBuilder::containsPattern(const QString& text) {
  QString escaped;
  escaped.reserve(text.size() + 2);
  for (const QChar c : text) {
    if (c == u'\\' || c == u'%' || c == u'_') escaped += u'\\';
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}
