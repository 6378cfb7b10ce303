#pragma once

#include <QString>

// The short red words beside 证件号码 while the clerk types: why a 身份证 number fails its check.
namespace IdentityHint {

// 位数不对 / 校验位不对 / 出生日期不对; empty for a sound number, an empty box or another type.
QString reasonFor(const QString& idType, const QString& number);

}  // namespace IdentityHint
