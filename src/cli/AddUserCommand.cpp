#include <termios.h>
#include <unistd.h>

#include <QDate>
#include <QStringDecoder>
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

// One line of standard input as bytes, without its line end; nullopt at the end of input.
std::optional<QByteArray> readLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  QByteArray bytes(line.data(), static_cast<qsizetype>(line.size()));
  std::fill(line.begin(), line.end(), '\0');
  return bytes;
}

bool inputEnded() {
  return std::cin.peek() == std::char_traits<char>::eof();
}

// The password's text; nullopt for bytes that are not UTF-8, which a lenient decoding would
// turn into U+FFFD, giving different inputs one and the same password.
std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::optional<QByteArray> promptHidden(QTextStream& err, const char* prompt) {
  err << prompt;
  err.flush();
  std::optional<QByteArray> line;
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
  std::optional<QByteArray> typed;
  if (isatty(STDIN_FILENO)) {
    typed = promptHidden(context.err, "password: ");
    std::optional<QByteArray> again = promptHidden(context.err, "password again: ");
    const bool differ = typed && again && *typed != *again;
    if (again) again->fill('\0');
    if (differ) {
      context.err << "error: the two passwords differ\n";
      return 1;
    }
  } else {
    // "secret" with or without one line end is the password; anything after that line is
    // refused rather than dropped unseen.
    typed = readLine();
    if (typed && !inputEnded()) {
      typed->fill('\0');
      context.err << "error: the input holds more than one line; give the password alone on "
                     "one line\n";
      return 1;
    }
  }
  if (!typed || typed->isEmpty()) {
    context.err << "error: no password given\n";
    return 1;
  }
  const std::optional<QString> password = strictUtf8(*typed);
  typed->fill('\0');
  if (!password) {
    context.err << "error: the password is not valid UTF-8 text\n";
    return 1;
  }

  const QString connection = QStringLiteral("velmora-cli-adduser");
  try {
    const bool added =
        AccountStore(Database::open(context.location, connection, Database::Missing::Refuse))
            .add(name, *password, QDate::currentDate());
    Database::close(connection);
    if (!added) {
      context.err << "error: a user named " << name << " exists already\n";
      return 1;
    }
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
