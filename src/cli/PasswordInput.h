#pragma once

#include <QByteArray>
#include <QString>
#include <QTextStream>
#include <optional>

// Passwords for velmora-cli: typed at the terminal without echo, or, when standard input is no
// terminal, one line each from it (tests and scripts). They never appear on screen or in an
// error message. Each failure writes its "error: ..." line and gives nullopt.
class PasswordInput {
 public:
  explicit PasswordInput(QTextStream& err) : err_(err) {}

  // A password typed once (an administrator's, to sign in).
  std::optional<QString> existing(const QString& prompt);
  // A new password: typed twice on a terminal, and the two must agree.
  std::optional<QString> fresh(const QString& prompt);
  // After the last password: standard input holds nothing more. Lines beyond the passwords
  // asked for are refused rather than dropped unseen. True at once when none was read.
  bool finished();

 private:
  std::optional<QString> decoded(std::optional<QByteArray> typed);

  QTextStream& err_;
  int read_ = 0;  // passwords read from a non-terminal input
};
