#pragma once

#include <QSqlDatabase>
#include <QStringList>

// The names that the lookup tables offer to other windows' lists, in table (key) order.
namespace LookupLists {

QStringList titleNames(const QSqlDatabase& db);  // t_level.职称名称
QStringList typeNames(const QSqlDatabase& db);   // t_type.类型名称

}  // namespace LookupLists
