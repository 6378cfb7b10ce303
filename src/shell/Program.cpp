/*
 * Ends the program through an optional handler, or else by closing every window, then the main
 * database, then leaving the event loop with code 0.
 */
#include "shell/Program.h"

#include <QApplication>

#include "data/Database.h"
#include "shell/WindowRegistry.h"

namespace Program {
namespace {

std::function<void()>& endHandler() {
  static std::function<void()> value;
  return value;
}

}  // namespace

void end() {
  // A set handler replaces all three steps, not only the last.
  if (endHandler()) {
    endHandler()();
    return;
  }
  WindowRegistry::closeAll();
  Database::closeMain();
  QApplication::exit(0);
}

void setEndHandler(std::function<void()> handler) {
  endHandler() = std::move(handler);
}

}  // namespace Program
