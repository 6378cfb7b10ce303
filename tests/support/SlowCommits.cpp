/*
 * Slows or stalls SQLite syncs by registering, as the default VFS, a wrapper around whatever VFS
 * was the default at install(). Each file it opens keeps the base VFS's own file right behind the
 * wrapper, and every I/O method forwards to that file; only xSync first calls waitAsTold().
 * waitAsTold() reads one process-wide State under its mutex: the delay and stall flag that
 * SlowCommits guards set, and the count of syncs held in a stall. Guards and test threads change
 * that State and notify its condition variable, so waiting syncs wake and check it again.
 */
#include "support/SlowCommits.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "support/Patience.h"

namespace {

// One instance serves every connection's syncs and every guard; each field is read and written
// only with the mutex held.
struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::chrono::milliseconds delay{0};
  bool stall = false;
  int held = 0;  // syncs waiting now
};

// A function-local static is built on first use, so it exists before any sync or guard touches it.
State& state() {
  static State value;
  return value;
}

sqlite3_vfs* base = nullptr;
sqlite3_vfs shim;

// The wrapping file: the base VFS's own file lies right behind it (szOsFile covers both).
struct ShimFile {
  // This is the first member, so the sqlite3_file pointer SQLite passes in can be cast to the
  // whole ShimFile.
  sqlite3_file file;
  // Points just past the ShimFile, into the extra base->szOsFile bytes SQLite allocated with it.
  sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file) {
  return reinterpret_cast<ShimFile*>(file)->real;
}

const sqlite3_io_methods* methods(sqlite3_file* file) {
  return real(file)->pMethods;
}

void waitAsTold() {
  State& s = state();
  std::unique_lock lock(s.mutex);
  if (s.delay.count() > 0) {
    // Whatever else happens meanwhile, this sync takes at least the delay.
    const auto until = std::chrono::steady_clock::now() + s.delay;
    // wait_until also returns on notifications about other things, such as a held count changing
    // or a release; those keep waiting toward the same deadline. Only a delay reset to zero lets
    // the sync go early. Example: with a 200 ms delay and a release at 50 ms, the sync still waits
    // the remaining 150 ms.
    while (s.delay.count() > 0 && s.changed.wait_until(lock, until) != std::cv_status::timeout) {
    }
  }
  if (!s.stall) return;
  // The sync is counted and announced before it waits, so waitForHeldCommit() wakes to find held
  // above zero while this sync is still blocked.
  ++s.held;
  s.changed.notify_all();
  s.changed.wait(lock, [&] { return !s.stall; });
  --s.held;
}

int shimClose(sqlite3_file* file) {
  return methods(file)->xClose(real(file));
}
int shimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return methods(file)->xRead(real(file), buffer, amount, offset);
}
int shimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  return methods(file)->xWrite(real(file), buffer, amount, offset);
}
int shimTruncate(sqlite3_file* file, sqlite3_int64 size) {
  return methods(file)->xTruncate(real(file), size);
}
// The mutex is released again when waitAsTold() returns, so the base xSync runs unlocked.
int shimSync(sqlite3_file* file, int flags) {
  waitAsTold();
  return methods(file)->xSync(real(file), flags);
}
int shimFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return methods(file)->xFileSize(real(file), size);
}
int shimLock(sqlite3_file* file, int level) {
  return methods(file)->xLock(real(file), level);
}
int shimUnlock(sqlite3_file* file, int level) {
  return methods(file)->xUnlock(real(file), level);
}
int shimCheckReservedLock(sqlite3_file* file, int* reserved) {
  return methods(file)->xCheckReservedLock(real(file), reserved);
}
int shimFileControl(sqlite3_file* file, int op, void* argument) {
  return methods(file)->xFileControl(real(file), op, argument);
}
int shimSectorSize(sqlite3_file* file) {
  return methods(file)->xSectorSize(real(file));
}
int shimDeviceCharacteristics(sqlite3_file* file) {
  return methods(file)->xDeviceCharacteristics(real(file));
}
int shimShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
  return methods(file)->xShmMap(real(file), region, size, extend, memory);
}
int shimShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return methods(file)->xShmLock(real(file), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* file) {
  methods(file)->xShmBarrier(real(file));
}
int shimShmUnmap(sqlite3_file* file, int deleteFlag) {
  return methods(file)->xShmUnmap(real(file), deleteFlag);
}
int shimFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
  return methods(file)->xFetch(real(file), offset, amount, page);
}
int shimUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return methods(file)->xUnfetch(real(file), offset, page);
}

// One table per version of the base file's methods, so SQLite asks for no more than it has.
sqlite3_io_methods shimMethods(int version) {
  // Zero-initialised, so the members that a lower version lacks stay null.
  sqlite3_io_methods m{};
  m.iVersion = version;
  m.xClose = shimClose;
  m.xRead = shimRead;
  m.xWrite = shimWrite;
  m.xTruncate = shimTruncate;
  m.xSync = shimSync;
  m.xFileSize = shimFileSize;
  m.xLock = shimLock;
  m.xUnlock = shimUnlock;
  m.xCheckReservedLock = shimCheckReservedLock;
  m.xFileControl = shimFileControl;
  m.xSectorSize = shimSectorSize;
  m.xDeviceCharacteristics = shimDeviceCharacteristics;
  if (version >= 2) {
    m.xShmMap = shimShmMap;
    m.xShmLock = shimShmLock;
    m.xShmBarrier = shimShmBarrier;
    m.xShmUnmap = shimShmUnmap;
  }
  if (version >= 3) {
    m.xFetch = shimFetch;
    m.xUnfetch = shimUnfetch;
  }
  return m;
}

const sqlite3_io_methods* shimMethodsLike(const sqlite3_io_methods* original) {
  static const sqlite3_io_methods versions[] = {shimMethods(1), shimMethods(2), shimMethods(3)};
  // Clamped to the three tables built above. A base of version 3 gets versions[2]; one claiming 0
  // gets version 1, and one claiming 4 gets version 3.
  const int version = original->iVersion < 1 ? 1 : original->iVersion > 3 ? 3 : original->iVersion;
  return &versions[version - 1];
}

int shimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* wrapper = reinterpret_cast<ShimFile*>(file);
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  // Cleared first, so a base open that sets no methods leaves the wrapper without any either; then
  // it has nothing to forward to.
  wrapper->real->pMethods = nullptr;
  const int code = base->xOpen(base, name, wrapper->real, flags, outFlags);
  // The base's result code is passed back unchanged, even when the open failed after setting
  // methods.
  file->pMethods = wrapper->real->pMethods ? shimMethodsLike(wrapper->real->pMethods) : nullptr;
  return code;
}

// The rest is the base VFS's, called with the base VFS itself.
int shimDelete(sqlite3_vfs*, const char* name, int syncDir) {
  return base->xDelete(base, name, syncDir);
}
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
  return base->xAccess(base, name, flags, result);
}
int shimFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return base->xFullPathname(base, name, size, out);
}
void* shimDlOpen(sqlite3_vfs*, const char* name) {
  return base->xDlOpen(base, name);
}
void shimDlError(sqlite3_vfs*, int size, char* message) {
  base->xDlError(base, size, message);
}
void (*shimDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
  return base->xDlSym(base, library, symbol);
}
void shimDlClose(sqlite3_vfs*, void* library) {
  base->xDlClose(base, library);
}
int shimRandomness(sqlite3_vfs*, int size, char* out) {
  return base->xRandomness(base, size, out);
}
int shimSleep(sqlite3_vfs*, int microseconds) {
  return base->xSleep(base, microseconds);
}
int shimCurrentTime(sqlite3_vfs*, double* now) {
  return base->xCurrentTime(base, now);
}
int shimGetLastError(sqlite3_vfs*, int size, char* message) {
  return base->xGetLastError(base, size, message);
}
int shimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  return base->xCurrentTimeInt64(base, now);
}

}  // namespace

void SlowCommits::install() {
  // Runs once per process. If the lambda throws, the static stays uninitialised and the next
  // install() tries again.
  static const bool installed = [] {
    base = sqlite3_vfs_find(nullptr);
    if (!base) throw std::runtime_error("SQLite has no default VFS");
    shim = sqlite3_vfs{};
    // Capped at 2: the shim fills in xCurrentTimeInt64, a version-2 member, but none of version
    // 3's system-call members. A version-1 base stays at 1.
    shim.iVersion = base->iVersion < 2 ? base->iVersion : 2;
    // SQLite allocates this many bytes per open file: the wrapper, followed by the base's own
    // file.
    shim.szOsFile = int(sizeof(ShimFile)) + base->szOsFile;
    shim.mxPathname = base->mxPathname;
    shim.zName = "velmora-slow-commits";
    shim.xOpen = shimOpen;
    shim.xDelete = shimDelete;
    shim.xAccess = shimAccess;
    shim.xFullPathname = shimFullPathname;
    shim.xDlOpen = shimDlOpen;
    shim.xDlError = shimDlError;
    shim.xDlSym = shimDlSym;
    shim.xDlClose = shimDlClose;
    shim.xRandomness = shimRandomness;
    shim.xSleep = shimSleep;
    shim.xCurrentTime = shimCurrentTime;
    shim.xGetLastError = shimGetLastError;
    if (shim.iVersion >= 2) shim.xCurrentTimeInt64 = shimCurrentTimeInt64;
    // The 1 makes the shim the default, so connections opened later without naming a VFS use it;
    // connections already open keep the VFS they had.
    if (sqlite3_vfs_register(&shim, 1) != SQLITE_OK)
      throw std::runtime_error("cannot register the slow-commit VFS");
    return true;
  }();
  (void)installed;
}

SlowCommits::SlowCommits(std::chrono::milliseconds delay) {
  install();
  State& s = state();
  const std::lock_guard lock(s.mutex);
  s.delay = delay;
}

SlowCommits SlowCommits::stalled() {
  install();
  // Built by the private default constructor, which leaves the delay unchanged, and returned by
  // move. The moved-from guard ends inactive, so only the returned one clears the State.
  SlowCommits guard;
  State& s = state();
  const std::lock_guard lock(s.mutex);
  s.stall = true;
  return guard;
}

SlowCommits::SlowCommits(SlowCommits&& other) noexcept : active_(other.active_) {
  other.active_ = false;
}

SlowCommits::~SlowCommits() {
  if (!active_) return;
  State& s = state();
  const std::lock_guard lock(s.mutex);
  // State is shared, so ending any active guard clears both the delay and the stall, including
  // ones set by another guard.
  s.delay = std::chrono::milliseconds(0);
  s.stall = false;
  s.changed.notify_all();
}

bool SlowCommits::waitForHeldCommit() {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // The predicate is checked before waiting, so a sync that is already held returns true at once.
  // The result is false only after Patience::kHangMilliseconds, which is 300000 ms.
  return s.changed.wait_for(lock, std::chrono::milliseconds(Patience::kHangMilliseconds),
                            [&] { return s.held > 0; });
}

void SlowCommits::release() {
  State& s = state();
  const std::lock_guard lock(s.mutex);
  // Only the stall is cleared and the guard stays active, so the destructor still resets
  // everything later.
  s.stall = false;
  s.changed.notify_all();
}
