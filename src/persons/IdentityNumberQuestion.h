#pragma once

#include <QString>

#include "persons/PersonRecord.h"

// Before a 身份证 number whose check character or birth date is wrong is stored, the clerk is
// asked once whether to keep it; a number the clerk kept is not asked about again in the same
// window. Numbers of the wrong length are left to the red hint beside the box.
class IdentityNumberQuestion {
 public:
  // False when the clerk answered 否.
  bool mayStore(const PersonRecord& person);
  // A person was loaded or the fields emptied.
  void forget() { accepted_.clear(); }

 private:
  QString accepted_;
};
