/*
 * Configures the shared LookupEditor for the titles table, whose rows have a name only.
 */
#include "lookups/FrmSetbas.h"

FrmSetbas::FrmSetbas(QWidget* parent)
    : LookupEditor(QStringLiteral("FrmSetbas"), setup(), parent) {}

// No descriptionLabel is set, so the editor builds no description box and boxTexts holds just the
// name. buttonColumns 2 lays the four buttons out two by two.
LookupEditorSetup FrmSetbas::setup() {
  LookupEditorSetup setup;
  setup.table = LookupTable::titles();
  setup.caption = QStringLiteral("职位管理");
  setup.nameLabel = QStringLiteral("职称名称:");
  setup.addCaption = QStringLiteral("添加");
  setup.modifyCaption = QStringLiteral("修改");
  setup.deleteCaption = QStringLiteral("删除");
  setup.columnCaptions = {QStringLiteral("编号"), QStringLiteral("职称名称")};
  setup.nothingToDelete = QStringLiteral("请选择要删除的职称!");
  setup.nothingToModify = QStringLiteral("请选择要修改的职称!");
  setup.nameTaken = QStringLiteral("该职称名称已经存在，请换一个名称!");
  setup.buttonColumns = 2;
  return setup;
}
