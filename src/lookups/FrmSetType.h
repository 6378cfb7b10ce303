#pragma once

#include "lookups/LookupEditor.h"

// The list of favour-certificate types that the issuing window offers.
class FrmSetType : public LookupEditor {
  Q_OBJECT

 public:
  explicit FrmSetType(QWidget* parent = nullptr);
  static LookupEditorSetup setup();
};
