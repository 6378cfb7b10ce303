// Pictures every window of the program at its default size, for looking at the layout and
// the texts as a clerk sees them. Started by scripts/screenshots under Xvfb with a window
// manager, on a throwaway database; the pictures go into the folder given.
#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTextStream>

#include "WindowShots.h"
#include "app/Composition.h"
#include "data/AccountRoles.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "data/DatabaseLocation.h"
#include "data/Session.h"
#include "persons/FrmUpdatePerson.h"
#include "shell/Program.h"
#include "shell/WindowRegistry.h"

int main(int argc, char* argv[]) {
  // Every window at its default size and place, whatever a clerk's program remembers.
  qputenv("VELMORA_FORGET_WINDOWS", "1");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora"));
  Composition::dressApplication();
  QTextStream err(stderr);

  QStringList args = QApplication::arguments();
  QString error;
  const auto location = DatabaseLocation::fromArguments(args, &error);
  if (!location || args.size() != 2) {
    err << "usage: velmora-screenshots --database LOCATION FOLDER\n";
    return 2;
  }
  const QDir folder(args.at(1));
  if (!QDir().mkpath(folder.path())) {
    err << "cannot create " << folder.path() << '\n';
    return 1;
  }
  try {
    Database::openMain(*location);
  } catch (const DatabaseError& failure) {
    err << "cannot open " << location->display() << ": " << failure.message() << '\n';
    return 1;
  }

  Composition::registerAllWindows();
  // Pictured as an administrator sees them, every window open to him.
  Session::setAccount(QStringLiteral("admin"));
  Session::setRole(AccountRoles::kAdministrator);

  // Closing the login or main window would end the program; here it only closes the window.
  Program::setEndHandler([] {});
  WindowShots shots(folder);
  const QStringList windows{QStringLiteral("Frmlogin"),      QStringLiteral("Frmmain"),
                            QStringLiteral("frmAbout"),      QStringLiteral("FrmHelp"),
                            QStringLiteral("Frmadduser"),    QStringLiteral("Frmcheckpwd"),
                            QStringLiteral("FrmAddPerson"),  QStringLiteral("FrmPersonManage"),
                            QStringLiteral("FrmManage"),     QStringLiteral("FrmBookQuery"),
                            QStringLiteral("FrmSetbas"),     QStringLiteral("FrmSetType"),
                            QStringLiteral("FrmExcel"),      QStringLiteral("DataReport1"),
                            QStringLiteral("FrmStatistics"), QStringLiteral("FrmLog"),
                            QStringLiteral("FrmMigrate"), QStringLiteral("FrmUsers")};
  int failures = 0;
  for (const QString& name : windows) {
    if (!shots.take(name)) {
      err << "not registered: " << name << '\n';
      ++failures;
      continue;
    }
    if (name == QLatin1String("FrmPersonManage")) {
      // The edit window shows the person in the list's current row, so it comes while the
      // list is open.
      QWidget* list = WindowRegistry::find(name);
      if (auto* grid = list->findChild<QTableView*>(QStringLiteral("DataGrid1")))
        grid->setCurrentIndex(grid->model()->index(0, 1));
      shots.save(WindowRegistry::show<FrmUpdatePerson>(), QStringLiteral("FrmUpdatePerson"));
      WindowRegistry::find(QStringLiteral("FrmUpdatePerson"))->close();
    }
    if (QWidget* window = WindowRegistry::find(name)) window->close();
  }
  err << shots.taken() << " pictures in " << folder.path() << '\n';
  WindowRegistry::closeAll();
  // The windows' models hold queries until the windows are really gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Database::closeMain();
  return failures == 0 ? 0 : 1;
}
