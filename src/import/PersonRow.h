#pragma once

#include <QString>
#include <QVariantList>
#include <optional>

#include "import/SheetCell.h"

// Turns one sheet row into the values of one t_person row, in the column order of the
// insert statement (编号 to 证件号码, then 备注; column S is not read and 是否办理 is false).
namespace PersonRow {

// Why a row's cell cannot be stored.
struct Problem {
  int position = -1;  // sheet column, 0 = A; -1 when no single cell is to blame
  QString reason;
};

// The table columns that receive values, in binding order.
const QStringList& columns();
// The sheet position each bound value comes from.
const QList<int>& positions();
// The values to bind, or the problem of the first cell that cannot be stored.
QVariantList values(const SheetRow& row, Problem* problem);
// The 编号 the row would be stored with; nullopt when its key cell holds none.
std::optional<qint64> key(const SheetRow& row);
// Whether the sheet column at position holds dates.
bool isDatePosition(int position);
// Column letter and name for messages, e.g. "E列（出生年月）".
QString columnLabel(int position);

}  // namespace PersonRow
