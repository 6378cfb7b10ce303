#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

#include "cli/Command.h"
#include "data/NetworkShare.h"
#include "data/Session.h"
#include "shell/AppInfo.h"
#include "shell/Fonts.h"

namespace {

void writeUsage(QTextStream& stream) {
  stream << "usage: velmora-cli [--database LOCATION] COMMAND [ARGS]\n"
            "LOCATION is a SQLite file or postgresql://user@host:port/dbname\n"
            "(default: VELMORA_DATABASE, else Velmora.db beside the program, or in\n"
            "~/.local/share/Velmora when the program is installed)\n\ncommands:\n";
  for (const Command& command : commands()) stream << "  " << command.usage << '\n';
  stream << "  -h, --help            show this text\n"
            "  --version             show the version\n";
}

int usage(QTextStream& err) {
  writeUsage(err);
  return 2;
}

// Qt's own diagnostics (platform plugin notes) would mix with the command's output lines.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg || qEnvironmentVariableIsSet("VELMORA_DEBUG"))
    fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char* argv[]) {
  // Reports paint with fonts, which need a GUI application, but never a display.
  qInstallMessageHandler(quietMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  Fonts::install();
  QTextStream out(stdout);
  QTextStream err(stderr);

  QStringList args = QGuiApplication::arguments();
  args.removeFirst();
  QString error;
  const auto location = DatabaseLocation::fromArguments(args, &error);
  if (!location) {
    err << "error: " << error << '\n';
    return 2;
  }
  if (args.isEmpty()) return usage(err);
  const QString name = args.takeFirst();
  if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
    writeUsage(out);
    return 0;
  }
  if (name == QLatin1String("--version")) {
    out << "velmora-cli " << AppInfo::kMajor << '.' << AppInfo::kMinor << '.' << AppInfo::kRevision
        << '\n';
    return 0;
  }
  // No login for the daily commands: their changes are logged under the system user who runs
  // them, marked as the command line's. Administrators' commands sign in with --user.
  const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
  Session::setAccount(user.isEmpty() ? QStringLiteral("命令行") : QStringLiteral("命令行:") + user);
  // A register on a network share is read with a warning; writing to it is refused.
  if (location->engine == DatabaseLocation::Engine::Sqlite)
    if (const auto share = NetworkShare::holding(location->path))
      err << "warning: " << NetworkShare::warning(location->path, *share) << '\n';
  for (const Command& command : commands()) {
    if (name == QLatin1String(command.name)) {
      CommandContext context{args, *location, out, err};
      const int code = command.run(context);
      out.flush();
      err.flush();
      return code;
    }
  }
  err << "error: unknown command " << name << '\n';
  return usage(err);
}
