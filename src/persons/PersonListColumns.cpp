/*
 * Describes the 11 grid columns of the person list and points a keyset model at t_person.
 */
#include "persons/PersonListColumns.h"

namespace PersonListColumns {

QVector<KeysetTableModel::Column> columns() {
  using Display = KeysetTableModel::Display;
  auto column = [](const char* name, Display display = Display::Text) {
    const QString text = QString::fromUtf8(name);
    // Each column's heading and its field name are the same text, so the header shows the database
    // field name.
    return KeysetTableModel::Column{text, text, display};
  };
  return {column("编号"),
          column("人员姓名"),
          column("人员性别"),
          column("出生年月", Display::Date),
          column("前工作单位"),
          column("人员职称"),
          column("下岗时间", Display::Date),
          column("家庭电话"),
          column("证件类型"),
          column("证件号码"),
          column("是否办理", Display::Flag)};
}

void apply(KeysetTableModel& model, const QString& where, const QVariantList& values) {
  model.setSource(QStringLiteral("t_person"), QStringLiteral("编号"), columns(), where, values);
}

}  // namespace PersonListColumns
