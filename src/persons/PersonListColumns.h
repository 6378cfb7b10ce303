#pragma once

#include <QVector>

#include "data/KeysetTableModel.h"

// What the person list shows of each t_person row, in grid order. The title column shows the
// person's 人员职称.
namespace PersonListColumns {

QVector<KeysetTableModel::Column> columns();
// Points a grid model at the rows of t_person that meet `where` (with "?" placeholders for
// `values`; empty for every row), in 编号 order.
void apply(KeysetTableModel& model, const QString& where = {}, const QVariantList& values = {});

}  // namespace PersonListColumns
