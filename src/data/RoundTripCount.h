#pragma once

#include <QSqlDatabase>
#include <cstdio>

#include "data/PostgresHandle.h"

// Counts the round trips a PostgreSQL connection makes to its server while it lives, from
// libpq's own trace of the messages sent: each round trip ends in a Query (statements as text)
// or a Sync (the end of a parse-bind-execute exchange), after which the client waits for the
// answer. For the tests and the benchmark; nothing on another engine.
class RoundTripCount {
 public:
  explicit RoundTripCount(const QSqlDatabase& db);
  ~RoundTripCount();
  RoundTripCount(const RoundTripCount&) = delete;
  RoundTripCount& operator=(const RoundTripCount&) = delete;

  int count() const;

 private:
  PGconn* connection_;
  FILE* trace_ = nullptr;
};
