#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

// The one failure type of the data layer: the engine's own code and message, plus a
// coarse kind that callers may act on (a duplicate, a lost server, another desk's change held
// longer than this desk waits).
class DatabaseError : public std::runtime_error {
 public:
  enum class Kind { Other, UniqueViolation, ConnectionLost, NotADatabase, Busy };

  DatabaseError(QString code, QString message, Kind kind = Kind::Other);
  static DatabaseError fromSql(const QSqlError& error);
  // From the engine's own code (SQLSTATE on PostgreSQL) and message.
  static DatabaseError fromEngine(QString code, QString message);

  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  Kind kind() const { return kind_; }
  bool isUniqueViolation() const { return kind_ == Kind::UniqueViolation; }
  // Nothing was written and the same action may simply be tried again a moment later.
  bool isBusy() const { return kind_ == Kind::Busy; }
  // "code: message" as shown to the clerk.
  QString text() const;

 private:
  QString code_;
  QString message_;
  Kind kind_;
};
