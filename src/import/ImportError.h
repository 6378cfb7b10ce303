#pragma once

#include <QString>
#include <stdexcept>

// A workbook that cannot be imported at all; nothing has been written. The message is
// meant for the clerk.
class ImportError : public std::runtime_error {
 public:
  explicit ImportError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};
