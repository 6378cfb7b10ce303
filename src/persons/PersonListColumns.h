#pragma once

#include <QVector>

#include "data/KeysetTableModel.h"

// What the person list shows of each t_person row, in grid order. The title column shows the
// person's 人员职称.
namespace PersonListColumns {

QVector<KeysetTableModel::Column> columns();
// Points a grid model at every row of t_person, in 编号 order.
void apply(KeysetTableModel& model);

}  // namespace PersonListColumns
