/*
 * Configures the shared LookupEditor for the certificate-type table, whose rows have a name and a
 * description.
 */
#include "lookups/FrmSetType.h"

FrmSetType::FrmSetType(QWidget* parent)
    : LookupEditor(QStringLiteral("FrmSetType"), setup(), parent) {}

// It is static so the constructor can build it before the base is constructed. The non-empty
// descriptionLabel is what makes the editor add a description box. buttonColumns 1 stacks the four
// command buttons in a single column.
LookupEditorSetup FrmSetType::setup() {
  LookupEditorSetup setup;
  setup.table = LookupTable::certificateTypes();
  setup.caption = QStringLiteral("设置类别");
  setup.nameLabel = QStringLiteral("类别名称:");
  setup.descriptionLabel = QStringLiteral("类别描述:");
  setup.addCaption = QStringLiteral("添加新类别");
  setup.modifyCaption = QStringLiteral("修改旧类别");
  setup.deleteCaption = QStringLiteral("删除旧类别");
  setup.columnCaptions = {QStringLiteral("编号"), QStringLiteral("类型名称"),
                          QStringLiteral("类型简介")};
  setup.nothingToDelete = QStringLiteral("请选择要删除的类别!");
  setup.nothingToModify = QStringLiteral("请选择要修改的类别!");
  setup.nameTaken = QStringLiteral("该类别名称已经存在，请换一个名称!");
  setup.buttonColumns = 1;
  return setup;
}
