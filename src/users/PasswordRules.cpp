#include "users/PasswordRules.h"

#include <QList>

namespace PasswordRules {

QString problem(const QString& name, const QString& password) {
  // Characters as people count them: a Chinese character or an emoji is one.
  if (password.toUcs4().size() < kMinimumLength)
    return QStringLiteral("密码至少需要%1个字符！").arg(kMinimumLength);
  if (password.toCaseFolded() == name.toCaseFolded())
    return QStringLiteral("密码不能与用户名相同！");
  return {};
}

}  // namespace PasswordRules
