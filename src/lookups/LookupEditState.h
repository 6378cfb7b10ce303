#pragma once

#include <QtGlobal>
#include <optional>

// Where a lookup editor stands between Add/Modify and Save/Cancel, and which row Modify
// loaded, so Save updates that row and not whatever row is current by then.
class LookupEditState {
 public:
  enum class Phase { Browsing, Adding, Modifying, Settled };

  Phase phase() const { return phase_; }
  // 0 before the first Add or Modify, 1 after Add, 2 after Modify; Save and Cancel keep it.
  int editMode() const { return editMode_; }
  // Add, Modify, Delete and Close.
  bool browseButtonsEnabled() const {
    return phase_ == Phase::Browsing || phase_ == Phase::Settled;
  }
  // Save and Cancel.
  bool editButtonsEnabled() const { return phase_ != Phase::Browsing; }
  std::optional<qint64> loadedRow() const { return loadedRow_; }

  void add();
  // Starts modifying with no row loaded yet.
  void modify();
  void rowLoaded(qint64 key) { loadedRow_ = key; }
  // After Save or Cancel.
  void settle() { phase_ = Phase::Settled; }

 private:
  Phase phase_ = Phase::Browsing;
  int editMode_ = 0;
  std::optional<qint64> loadedRow_;
};
