/*
 * Starts an Add or a Modify; Modify forgets the row loaded before.
 */
#include "lookups/LookupEditState.h"

void LookupEditState::add() {
  phase_ = Phase::Adding;
  editMode_ = 1;
}

void LookupEditState::modify() {
  phase_ = Phase::Modifying;
  editMode_ = 2;
  loadedRow_.reset();
}
