// The device lock: one file, "device.lock", in the sign-in directory. Whoever creates it holds the
// lock for every process of every desktop app of the platform running for the same user; a file
// older than 20 s is taken for the remains of a holder that died and is broken.
//
// Breaking a stale file never frees the path, even for an instant: the breaker puts a new lock
// file of its own in its place with one atomic exchange, then looks at what it took out. When
// that is the stale file it judged, the breaker holds the lock; when it is somebody's fresh lock
// (another breaker got there first), the breaker exchanges it straight back and waits as for any
// live holder. So two waiters that judge the same stale file can never both end up holding it.
// Breakers also take turns through "device.lock.break", which only keeps their exchanges from
// tangling (see device_lock.cc); a helper file "device.lock.<pid>.<n>.<random>" lives for a few
// microseconds during a break.
//
// Holds may last longer than the stale age (a credential store that never answers, an unlock
// prompt waiting for the user, a platform that runs into its time-outs), so while a lock is held
// a helper thread of its guard renews the file's modification time every 5 s. Only a holder that
// died (or was stopped for 20 s) leaves a file that turns stale. A breaker that judged the file
// just before a renewal sees a different time when it looks at what it exchanged out, and gives
// the file back.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "base/expected.h"
#include "base/scoped_fd.h"

namespace orvel::signin {

inline constexpr char kDeviceLockFile[] = "device.lock";
inline constexpr std::chrono::seconds kLockStaleAge{20};
inline constexpr std::chrono::milliseconds kLockRetryPause{40};
// Well inside the stale age, so that a late renewal or two never lets a live holder's file age.
inline constexpr std::chrono::seconds kLockRenewInterval{5};

// The holder's guard. Move-only; release() or the destructor stops the renewal and removes the
// lock file, and only while the file at the path is still the one this guard created (same
// device, inode and the modification time it last gave the file), so a guard whose lock was
// broken as stale never removes its successor's lock.
class DeviceLock {
 public:
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  // Stops the renewal and removes the lock file if the guard still holds it; a failure to remove
  // is ignored (the file then turns stale after 20 s). A second call does nothing. Call it from
  // the thread that owns the guard.
  void release();

  bool held() const { return held_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  friend class DeviceLockAcquirer;
  class Renewal;
  DeviceLock(std::filesystem::path path, const struct stat& created);
  // Starts renewing the file open at `fd` (the one this guard created) every `interval`. False
  // when no thread can be started.
  bool keep_fresh(ScopedFd fd, std::chrono::nanoseconds interval);

  std::filesystem::path path_;
  bool held_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  struct timespec modified_ {};
  std::shared_ptr<Renewal> renewal_;
};

struct LockError {
  enum class Kind {
    // A live holder kept the file for the whole wait.
    Timeout,
    // The directory could not be created, or the file not created for a reason other than its
    // existing already; `message` is the operating system's text.
    Io,
  };
  Kind kind;
  std::string message;
};

class [[nodiscard]] LockResult : public Expected<DeviceLock, LockError> {
 public:
  using Expected::Expected;
  DeviceLock& lock() { return value(); }
};

// Creates `dir` with its parents if needed, sets it to mode 0700, and takes the lock, polling a
// live holder every 40 ms until `wait` is spent. Blocks the calling thread for up to about
// `wait`. Safe on any thread; threads of one process contend through the file like processes.
LockResult acquire_device_lock(const std::filesystem::path& dir, std::chrono::milliseconds wait);

namespace internal {

// The tunables of the lock algorithm. Production uses the constants above; the process stress
// test shortens the stale age so that abandoned files go stale within its run.
struct LockPolicy {
  std::chrono::nanoseconds stale_age = kLockStaleAge;
  std::chrono::nanoseconds retry_pause = kLockRetryPause;
  std::chrono::nanoseconds renew_interval = kLockRenewInterval;
  // Breaks a stale file with an atomic exchange. Off only where the file system cannot exchange
  // two names: the stale file is then moved aside, checked and restored when it was not the one
  // judged stale, which leaves the path free for a moment.
  bool atomic_exchange = true;
};

LockResult acquire_device_lock_with(const std::filesystem::path& dir, std::chrono::nanoseconds wait,
                                    const LockPolicy& policy);

}  // namespace internal
}  // namespace orvel::signin
