/*
 * Forks a child that runs work and writes its result to a pipe as an 8-byte length followed by the
 * bytes. The parent reads the pipe to end of file, reaps the child, and accepts the bytes only
 * when the child exited with 0 and the length matches what arrived.
 */
#include "migrate/ApartReading.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ApartReading {
namespace {

// Retries after a signal interruption and carries on after partial writes; a failed or zero-byte
// write gives false.
bool writeAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size_t(size));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// The child's whole life: its answer, its length first, then out with no clean-up (the
// parent's objects are the parent's to close).
[[noreturn]] void answer(int fd, const std::function<QByteArray()>& work) {
  bool sent = false;
  try {
    const QByteArray bytes = work();
    const qint64 size = bytes.size();
    sent = writeAll(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
           writeAll(fd, bytes.constData(), size);
  } catch (...) {
  }
  ::_exit(sent ? 0 : 1);
}

}  // namespace

std::optional<QByteArray> run(const std::function<QByteArray()>& work) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(fds[0]);
    answer(fds[1], work);
  }
  ::close(fds[1]);
  // Read while the child writes: a pipe holds only a little.
  QByteArray received;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    received.append(buffer, got);
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, or exiting with 1 because work threw or its write failed, gives
  // nothing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  qint64 size = -1;
  if (received.size() < qsizetype(sizeof size)) return std::nullopt;
  std::memcpy(&size, received.constData(), sizeof size);
  // A length that disagrees with the bytes received, say 100 announced and 60 arrived, gives
  // nothing.
  if (size != received.size() - qsizetype(sizeof size)) return std::nullopt;
  return received.mid(sizeof size);
}

}  // namespace ApartReading
