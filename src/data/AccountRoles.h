#pragma once

#include <QString>

// The two staff roles as t_user's 角色 stores them. What each may do is decided in src/users.
namespace AccountRoles {

inline const QString kAdministrator = QStringLiteral("管理员");
inline const QString kClerk = QStringLiteral("办事员");

}  // namespace AccountRoles
