/*
 * Returns the first failing rule for a person: the required fields in a fixed order, then a length
 * limit checked across every text.
 */
#include "persons/PersonEntryCheck.h"

#include <utility>

namespace PersonEntryCheck {

std::optional<QString> firstFailure(const PersonRecord& person) {
  if (person.name.isEmpty()) return QStringLiteral("姓名不能为空!");
  if (person.idType.isEmpty()) return QStringLiteral("请选择证件类型");
  if (person.idNumber.isEmpty()) return QStringLiteral("证件号码不能为空");
  // Pairs of a label and a pointer into `person`. The 15 texts are checked in this table order
  // without copying them.
  const std::pair<const char*, const QString*> texts[] = {
      {"人员姓名", &person.name},      {"人员性别", &person.sex},
      {"人员年龄", &person.age},       {"前工作单位", &person.formerEmployer},
      {"职称称谓", &person.title},     {"下岗原因", &person.reason},
      {"所在城市", &person.city},      {"所在区县", &person.district},
      {"详细地址", &person.address},   {"邮政编码", &person.postcode},
      {"家庭电话", &person.homePhone}, {"手机电话", &person.mobile},
      {"证件类型", &person.idType},    {"证件号码", &person.idNumber},
      {"备注", &person.remarks}};
  // The first over-long text in table order names the message. For example, a name and remarks
  // both over the limit report 人员姓名.
  for (const auto& [label, text] : texts)
    if (text->size() > kLongestText)
      return QStringLiteral("%1超过%2个字符，无法保存")
          .arg(QString::fromUtf8(label))
          .arg(kLongestText);
  return std::nullopt;
}

}  // namespace PersonEntryCheck
