#include "persons/PersonEntryCheck.h"

namespace PersonEntryCheck {

std::optional<QString> firstFailure(const PersonRecord& person) {
  if (person.name.isEmpty()) return QStringLiteral("姓名不能为空!");
  if (person.idType.isEmpty()) return QStringLiteral("请选择证件类型");
  if (person.idNumber.isEmpty()) return QStringLiteral("证件号码不能为空");
  return std::nullopt;
}

}  // namespace PersonEntryCheck
