#pragma once

#include <QString>
#include <QStringList>

#include "lookups/LookupTable.h"

// What makes one lookup window differ from another: its table and its texts.
struct LookupEditorSetup {
  LookupTable table;
  QString caption;
  QString nameLabel;
  QString descriptionLabel;  // empty: the window has no description box
  QString addCaption;
  QString modifyCaption;
  QString deleteCaption;
  QStringList columnCaptions;  // 编号 first, then one per text column
  QString nothingToDelete;
  QString nothingToModify;
  QString nameTaken;      // Save refused: another row has the name already
  int buttonColumns = 1;  // how the four command buttons are arranged at the right
};
