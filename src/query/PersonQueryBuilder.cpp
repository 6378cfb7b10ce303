#include "query/PersonQueryBuilder.h"

#include <QStringList>

#include "data/DateText.h"
#include "data/NameGrams.h"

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

// A name containing the text contains each of its grams: the index narrows the rows to a few
// candidates, and the LIKE above still decides.
void addNameGrams(QStringList& parts, QVariantList& values, const QStringList& grams) {
  QStringList selects;
  for (const QString& gram : grams) {
    selects << QStringLiteral("select 编号 from t_person_gram where gram = ?");
    values << gram;
  }
  parts << QStringLiteral("编号 in (%1)").arg(selects.join(QStringLiteral(" intersect ")));
}

}  // namespace

PersonQueryBuilder::Condition PersonQueryBuilder::build(const PersonCriteria& criteria,
                                                        NameGrams::Index nameIndex,
                                                        ShortNameIndex::Kind shortIndex) {
  QStringList parts;
  Condition condition;
  // Three grams narrow enough for any name.
  const QStringList grams =
      criteria.substring ? NameGrams::of(criteria.name).mid(0, 3) : QStringList();
  const bool indexed = !grams.isEmpty();
  const bool partOfName = criteria.substring && !criteria.name.isEmpty();
  if (indexed && nameIndex == NameGrams::Index::Trigrams) {
    // The same comparison as citext's LIKE, in the form the pg_trgm index serves.
    parts << QStringLiteral("人员姓名::text ilike ? escape '\\'");
    condition.values << containsPattern(criteria.name);
  } else {
    addText(parts, condition.values, QStringLiteral("人员姓名"), criteria.name, criteria.substring);
  }
  if (indexed && nameIndex == NameGrams::Index::Grams) addNameGrams(parts, condition.values, grams);
  if (partOfName && !indexed && shortIndex == ShortNameIndex::Kind::Pieces) {
    parts << ShortNameIndex::piecesCondition();
    condition.values << criteria.name;
  }
  // SQLite cannot tell how few persons a part of a name finds and would read them through the
  // date index, fetching every person of the range. Kept off it (the unary + leaves a column's
  // index aside), it takes the name index or the names with their dates.
  const bool namesFirst = partOfName && ((indexed && nameIndex == NameGrams::Index::Grams) ||
                                         shortIndex == ShortNameIndex::Kind::NamesWithDates);
  const QString registered = namesFirst ? QStringLiteral("+登记时间") : QStringLiteral("登记时间");
  addText(parts, condition.values, QStringLiteral("人员职称"), criteria.title, criteria.substring);
  if (criteria.issueState == QStringLiteral("是") || criteria.issueState == QStringLiteral("否")) {
    parts << QStringLiteral("是否办理 = ?");
    condition.values << (criteria.issueState == QStringLiteral("是"));
  }
  // Both days belong to the range: from D to D lists the persons registered on D.
  if (criteria.registeredFrom.isValid()) {
    parts << registered + QStringLiteral(" >= ?");
    condition.values << criteria.registeredFrom;
  }
  if (criteria.registeredTo.isValid()) {
    parts << registered + QStringLiteral(" <= ?");
    condition.values << criteria.registeredTo;
  }
  condition.where = parts.join(QStringLiteral(" and "));
  condition.registeredFrom = criteria.registeredFrom;
  condition.registeredTo = criteria.registeredTo;
  condition.words = describe(criteria);
  return condition;
}

QString PersonQueryBuilder::describe(const PersonCriteria& criteria) {
  QStringList parts;
  const QString match = criteria.substring ? QStringLiteral("包含") : QStringLiteral("为");
  if (!criteria.name.isEmpty()) parts << QStringLiteral("姓名%1“%2”").arg(match, criteria.name);
  if (!criteria.title.isEmpty()) parts << QStringLiteral("职称%1“%2”").arg(match, criteria.title);
  if (criteria.issueState == QStringLiteral("是") || criteria.issueState == QStringLiteral("否"))
    parts << QStringLiteral("是否办理：") + criteria.issueState;
  const bool from = criteria.registeredFrom.isValid();
  const bool to = criteria.registeredTo.isValid();
  if (from && to)
    parts << QStringLiteral("登记时间%1至%2")
                 .arg(DateText::shortDate(criteria.registeredFrom),
                      DateText::shortDate(criteria.registeredTo));
  else if (from)
    parts << QStringLiteral("登记时间%1起").arg(DateText::shortDate(criteria.registeredFrom));
  else if (to)
    parts << QStringLiteral("登记时间至%1").arg(DateText::shortDate(criteria.registeredTo));
  return parts.isEmpty() ? QStringLiteral("全部") : parts.join(QStringLiteral("，"));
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
