#pragma once

#include <chrono>

// Commits made slow on purpose, as on a slow or overloaded disk: every sync of a SQLite file in
// this process (under synchronous=FULL the log is synced at every commit, with the write lock
// held) first waits, either a fixed time or until the test lets it go. It is a VFS wrapped
// around the default one and made the default itself, so it applies to connections opened
// after install(); without a guard alive, syncs go straight through.
class SlowCommits {
 public:
  // Idempotent; call it before the connections that are to be slowed are opened.
  static void install();

  // Every sync waits `delay` first, until the guard goes.
  explicit SlowCommits(std::chrono::milliseconds delay);
  // Every sync waits until release() or the guard goes.
  static SlowCommits stalled();
  ~SlowCommits();
  SlowCommits(const SlowCommits&) = delete;
  SlowCommits& operator=(const SlowCommits&) = delete;
  SlowCommits(SlowCommits&& other) noexcept;
  SlowCommits& operator=(SlowCommits&&) = delete;

  // Waits until some sync is held (a commit is under way and keeps the write lock); false only
  // when none came within the deadline, which only a hang reaches.
  bool waitForHeldCommit();
  // Lets held syncs and the ones after them through at once.
  void release();

 private:
  SlowCommits() = default;
  bool active_ = true;
};
