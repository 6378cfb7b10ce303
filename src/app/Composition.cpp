/*
 * Assembles the program from its subsystems. dressApplication sets up fonts, language, the
 * application icon and the file-browsing guard; registerAllWindows puts every subsystem's windows
 * into the window registry and gives the statistics window its table exporter. main calls the
 * first right after creating the application and the second once the database is open, before it
 * shows the first window by name.
 */
#include "app/Composition.h"

#include "exporting/LinesExport.h"
#include "import/ImportWindows.h"
#include "issuing/IssuingWindows.h"
#include "lookups/LookupsWindows.h"
#include "migrate/MigrateWindows.h"
#include "persons/PersonsWindows.h"
#include "query/QueryWindows.h"
#include "reports/ReportsWindows.h"
#include "shell/FileBrowsingGuard.h"
#include "shell/Fonts.h"
#include "shell/Language.h"
#include "shell/Pictures.h"
#include "shell/ShellWindows.h"
#include "statistics/FrmStatistics.h"
#include "statistics/StatisticsWindows.h"
#include "users/UsersWindows.h"

namespace Composition {

void dressApplication() {
  Fonts::install();
  Language::install();
  Pictures::installAppIcon();
  FileBrowsingGuard::install();
}

// main shows Frmlogin only if one of these calls registered it, and otherwise falls back to
// Frmmain.
void registerAllWindows() {
  registerShellWindows();
  registerUsersWindows();
  registerPersonsWindows();
  registerIssuingWindows();
  registerQueryWindows();
  registerLookupsWindows();
  registerImportWindows();
  registerMigrateWindows();
  registerReportsWindows();
  registerStatisticsWindows();
  // The statistics table goes out like every other list.
  FrmStatistics::setTableExporter(&LinesExport::run);
}

}  // namespace Composition
