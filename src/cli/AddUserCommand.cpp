#include <termios.h>
#include <unistd.h>

#include <QDate>
#include <iostream>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "data/Database.h"
#include "data/DatabaseError.h"
#include "users/AccountStore.h"

namespace {

// Turns the terminal's echo off for its lifetime.
class HiddenInput {
 public:
  HiddenInput() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~HiddenInput() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// One line of standard input without its line end; nullopt at the end of input.
std::optional<QString> readLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  QString text = QString::fromStdString(line);
  std::fill(line.begin(), line.end(), '\0');
  return text;
}

std::optional<QString> promptHidden(QTextStream& err, const char* prompt) {
  err << prompt;
  err.flush();
  std::optional<QString> line;
  {
    const HiddenInput hidden;
    line = readLine();
  }
  err << '\n';
  err.flush();
  return line;
}

}  // namespace

// Adds a staff account as the add user window does; the password never appears on screen.
int runAddUser(CommandContext& context) {
  if (context.args.size() != 1) {
    context.err << "usage: velmora-cli adduser NAME\n";
    return 2;
  }
  const QString name = context.args.first();
  if (name.isEmpty()) {
    context.err << "error: the user name is empty\n";
    return 1;
  }
  std::optional<QString> password;
  if (isatty(STDIN_FILENO)) {
    password = promptHidden(context.err, "password: ");
    const std::optional<QString> again = promptHidden(context.err, "password again: ");
    if (password && again && *password != *again) {
      context.err << "error: the two passwords differ\n";
      return 1;
    }
  } else {
    password = readLine();
  }
  if (!password || password->isEmpty()) {
    context.err << "error: no password given\n";
    return 1;
  }

  const QString connection = QStringLiteral("velmora-cli-adduser");
  try {
    AccountStore(Database::open(context.location, connection, Database::Missing::Refuse))
        .add(name, *password, QDate::currentDate());
    Database::close(connection);
  } catch (const DatabaseError& error) {
    context.err << "error: " << error.message() << '\n';
    return 1;
  } catch (const std::exception& error) {
    context.err << "error: " << error.what() << '\n';
    return 1;
  }
  context.out << "added user " << name << " to " << context.location.display() << '\n';
  return 0;
}
