#pragma once

#include <QString>
#include <exception>

// Why an old register cannot be brought across at all (a damaged or foreign file, a missing
// table or column, a database that already holds persons); nothing has been written.
class MigrationError : public std::exception {
 public:
  explicit MigrationError(QString message) : message_(std::move(message)) {}
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return "migration refused"; }

 private:
  QString message_;
};
