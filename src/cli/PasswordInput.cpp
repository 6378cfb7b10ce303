#include "cli/PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <QStringDecoder>
#include <iostream>
#include <string>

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

bool fromTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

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

std::optional<QByteArray> promptHidden(QTextStream& err, const QString& prompt) {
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

std::optional<QString> PasswordInput::existing(const QString& prompt) {
  if (fromTerminal()) return decoded(promptHidden(err_, prompt + QStringLiteral(": ")));
  ++read_;
  return decoded(readLine());
}

std::optional<QString> PasswordInput::fresh(const QString& prompt) {
  if (!fromTerminal()) {
    ++read_;
    return decoded(readLine());
  }
  std::optional<QByteArray> typed = promptHidden(err_, prompt + QStringLiteral(": "));
  std::optional<QByteArray> again = promptHidden(err_, prompt + QStringLiteral(" again: "));
  const bool differ = typed && again && *typed != *again;
  if (again) again->fill('\0');
  if (differ) {
    typed->fill('\0');
    err_ << "error: the two passwords differ\n";
    return std::nullopt;
  }
  return decoded(std::move(typed));
}

bool PasswordInput::finished() {
  // Standard input is not touched when no password was asked for: a caller may keep it open.
  if (read_ == 0 || fromTerminal() || inputEnded()) return true;
  if (read_ <= 1)
    err_ << "error: the input holds more than one line; give the password alone on one line\n";
  else
    err_ << "error: the input holds more than " << read_
         << " lines; give each password alone on its own line\n";
  return false;
}

std::optional<QString> PasswordInput::decoded(std::optional<QByteArray> typed) {
  if (!typed || typed->isEmpty()) {
    err_ << "error: no password given\n";
    return std::nullopt;
  }
  std::optional<QString> password = strictUtf8(*typed);
  typed->fill('\0');
  if (!password) err_ << "error: the password is not valid UTF-8 text\n";
  return password;
}
