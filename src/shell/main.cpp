/*
 * Starts the program: it sets up the application, fonts, language, icon and file-dialog guard,
 * then opens the main database named on the command line. It registers every subsystem's windows
 * and shows the login window when one is registered, else the main window.
 */
#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DatabaseLocation.h"
#include "import/ImportWindows.h"
#include "issuing/IssuingWindows.h"
#include "lookups/LookupsWindows.h"
#include "persons/PersonsWindows.h"
#include "query/QueryWindows.h"
#include "reports/ReportsWindows.h"
#include "shell/AppInfo.h"
#include "shell/FileBrowsingGuard.h"
#include "shell/Fonts.h"
#include "shell/Language.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"
#include "shell/ShellWindows.h"
#include "shell/WindowRegistry.h"
#include "users/UsersWindows.h"

namespace {

void registerAllWindows() {
  registerShellWindows();
  registerUsersWindows();
  registerPersonsWindows();
  registerIssuingWindows();
  registerQueryWindows();
  registerLookupsWindows();
  registerImportWindows();
  registerReportsWindows();
}

// Returns exit code 1 after the error box, so main can return it directly.
int fail(const QString& text) {
  Messages::show(text, QStringLiteral("错误"), Messages::Buttons::Ok, Messages::Icon::Critical);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora"));
  QApplication::setApplicationVersion(
      QStringLiteral("%1.%2.%3").arg(AppInfo::kMajor).arg(AppInfo::kMinor).arg(AppInfo::kRevision));
  Fonts::install();
  Language::install();
  Pictures::installAppIcon();
  FileBrowsingGuard::install();

  QStringList args = QApplication::arguments();
  QString error;
  const auto location = DatabaseLocation::fromArguments(args, &error);
  // An unusable location ends start-up with code 1 before any window is registered.
  if (!location) return fail(QStringLiteral("数据库位置无效: %1").arg(error));
  // The login checks accounts, so the database opens before the first window.
  try {
    // Any DatabaseError here ends start-up with code 1; no new register is offered on this path.
    Database::openMain(*location);
  } catch (const DatabaseError& failure) {
    return fail(QStringLiteral("无法打开数据库 %1\n\n错误号: %2\n%3")
                    .arg(location->display(), failure.code(), failure.message()));
  }

  registerAllWindows();
  // When no subsystem registered Frmlogin, the main window opens first.
  const QString first = WindowRegistry::isRegistered(QStringLiteral("Frmlogin"))
                            ? QStringLiteral("Frmlogin")
                            : QStringLiteral("Frmmain");
  WindowRegistry::show(first);
  // For the start-up benchmark: leave as soon as the first window has been shown.
  if (qEnvironmentVariableIsSet("VELMORA_EXIT_WHEN_SHOWN"))
    QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
  // Under VELMORA_EXIT_WHEN_SHOWN, the zero-delay exit runs as soon as the loop starts. Either way
  // the database closes only after exec() returns.
  const int code = QApplication::exec();
  Database::closeMain();
  return code;
}
