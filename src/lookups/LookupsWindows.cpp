#include "lookups/LookupsWindows.h"

#include "lookups/FrmSetType.h"
#include "lookups/FrmSetbas.h"
#include "shell/WindowRegistry.h"
#include "users/AccessRules.h"

void registerLookupsWindows() {
  // The lists every window picks from are the administrators' to keep.
  const auto admission = AccessRules::admission(AccessRules::Action::EditLookups);
  WindowRegistry::registerWindow(
      QStringLiteral("FrmSetbas"), [] { return new FrmSetbas; }, admission);
  WindowRegistry::registerWindow(
      QStringLiteral("FrmSetType"), [] { return new FrmSetType; }, admission);
}
