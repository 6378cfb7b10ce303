/*
 * Names the two lookup tables and their edited text columns, in box order.
 */
#include "lookups/LookupTable.h"

LookupTable LookupTable::certificateTypes() {
  return {QStringLiteral("t_type"), {QStringLiteral("类型名称"), QStringLiteral("类型简介")}};
}

LookupTable LookupTable::titles() {
  return {QStringLiteral("t_level"), {QStringLiteral("职称名称")}};
}
