// Linked into every test program: run straight from a shell, it behaves as under ctest.
#include <QByteArray>
#include <QtGlobal>

namespace {

// Windows stay off the screen unless a platform is asked for, so that a test started by hand
// neither shows windows nor waits on one; before main, ahead of the application object.
void useOffscreenPlatformByDefault() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Every window opens at its default size and place: none remembers where an earlier test, or
// the user's own program, left it.
void forgetWindowPlaces() {
  qputenv("VELMORA_FORGET_WINDOWS", "1");
}

}  // namespace

Q_CONSTRUCTOR_FUNCTION(useOffscreenPlatformByDefault)
Q_CONSTRUCTOR_FUNCTION(forgetWindowPlaces)
