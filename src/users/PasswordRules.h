#pragma once

#include <QString>

// What a new password must be (a new account's, a changed or reset one, the first account's):
// at least kMinimumLength characters, and not the account's own name, letter case aside.
namespace PasswordRules {

inline constexpr int kMinimumLength = 8;

// Why the password is refused, in words for the clerk; empty when it will do.
QString problem(const QString& name, const QString& password);

}  // namespace PasswordRules
