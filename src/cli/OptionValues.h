#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The values that follow a command's options, taken one at a time from its arguments; the
// first one that is missing or wrong leaves its error line in error().
class OptionValues {
 public:
  explicit OptionValues(QStringList args) : args_(std::move(args)) {}

  bool atEnd() const { return args_.isEmpty(); }
  QString next() { return args_.takeFirst(); }

  bool text(const QString& option, QString& value);
  bool date(const QString& option, QDate& date);
  bool key(const QString& option, std::optional<qint64>& key);

  const QString& error() const { return error_; }
  void setError(const QString& error) { error_ = error; }

 private:
  QStringList args_;
  QString error_;
};
