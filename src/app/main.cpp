#include <QApplication>
#include <QDate>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/Composition.h"
#include "data/Database.h"
#include "data/DatabaseLocation.h"
#include "shell/AppInfo.h"
#include "shell/Messages.h"
#include "shell/StartupBackup.h"
#include "shell/StartupDatabase.h"
#include "shell/WindowRegistry.h"

namespace {

int fail(const QString& text) {
  Messages::show(text, QStringLiteral("错误"), Messages::Buttons::Ok, Messages::Icon::Critical);
  return 1;
}

const char kUsage[] =
    "usage: velmora [--database LOCATION]\n"
    "LOCATION is a SQLite file or postgresql://user@host:port/dbname\n"
    "(default: VELMORA_DATABASE, else Velmora.db beside the program, or in\n"
    "~/.local/share/Velmora when the program is installed).\n"
    "A SQLite file that does not exist yet can be created as a new, empty register.\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";

// --help and --version are answered on standard output without opening a window, so they
// work without a display too.
std::optional<int> answerInformationRequest(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--database") == 0) {
      ++i;  // a location, whatever it is called
      continue;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("velmora %d.%d.%d\n", AppInfo::kMajor, AppInfo::kMinor, AppInfo::kRevision);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const auto code = answerInformationRequest(argc, argv)) return *code;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora"));
  QApplication::setApplicationVersion(
      QStringLiteral("%1.%2.%3").arg(AppInfo::kMajor).arg(AppInfo::kMinor).arg(AppInfo::kRevision));
  Composition::dressApplication();

  QStringList args = QApplication::arguments();
  QString error;
  const auto location = DatabaseLocation::fromArguments(args, &error);
  if (!location) return fail(QStringLiteral("数据库位置无效: %1").arg(error));
  // The login checks accounts, so the database opens before the first window.
  switch (StartupDatabase::open(*location)) {
    case StartupDatabase::Outcome::Opened:
      break;
    case StartupDatabase::Outcome::Declined:
      return 0;
    case StartupDatabase::Outcome::Failed:
      return 1;
  }

  // Beside the work, never in its way: the clerk logs in while it runs.
  StartupBackup dailyBackup;
  dailyBackup.startIfDue(*location, QDate::currentDate());

  Composition::registerAllWindows();
  const QString first = WindowRegistry::isRegistered(QStringLiteral("Frmlogin"))
                            ? QStringLiteral("Frmlogin")
                            : QStringLiteral("Frmmain");
  WindowRegistry::show(first);
  // For the start-up benchmark: leave as soon as the first window has been shown.
  if (qEnvironmentVariableIsSet("VELMORA_EXIT_WHEN_SHOWN"))
    QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
  const int code = QApplication::exec();
  Database::closeMain();
  return code;
}
