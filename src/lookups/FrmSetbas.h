#pragma once

#include "lookups/LookupEditor.h"

// The list of titles (职称) that the person and query windows offer.
class FrmSetbas : public LookupEditor {
  Q_OBJECT

 public:
  explicit FrmSetbas(QWidget* parent = nullptr);
  static LookupEditorSetup setup();
};
