/*
 * Counts round trips by having libpq trace the connection's messages into an unnamed temporary
 * file for as long as the object lives, then rereading that file on each count(). Without a
 * connection from PostgresHandle, or without a temporary file, nothing is traced and count()
 * returns 0.
 */
#include "data/RoundTripCount.h"

#include <libpq-fe.h>
#include <QByteArray>
#include <QList>

RoundTripCount::RoundTripCount(const QSqlDatabase& db) : connection_(PostgresHandle::of(db)) {
  if (!connection_) return;
  trace_ = std::tmpfile();
  if (!trace_) return;
  PQtrace(connection_, trace_);
  PQsetTraceFlags(connection_, PQTRACE_SUPPRESS_TIMESTAMPS);
}

RoundTripCount::~RoundTripCount() {
  if (!trace_) return;
  PQuntrace(connection_);
  std::fclose(trace_);
}

int RoundTripCount::count() const {
  if (!trace_) return 0;
  std::fflush(trace_);
  std::rewind(trace_);
  int trips = 0;
  char line[4096];
  bool lineStart = true;
  while (std::fgets(line, sizeof line, trace_)) {
    const QByteArray text(line);
    // A long message spans several reads; only a line's start names its sender and type.
    if (lineStart && text.startsWith("F\t")) {
      const QByteArray message = text.split('\t').value(2).trimmed();
      // A sent line reads like "F, length, Query, ..." split by tabs, so the third field is the
      // message type.
      if (message == "Query" || message == "Sync") ++trips;
    }
    lineStart = text.endsWith('\n');
  }
  // A seek is needed between reading and libpq's next write on the same stream, and the end keeps
  // new messages after those already counted.
  std::fseek(trace_, 0, SEEK_END);
  return trips;
}
