#include "shared-signin/src/device_lock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

namespace orvel::signin {

// What the guard shares with its renewal thread. The thread renews the file through the
// descriptor of the file the guard created, never through the path: once the lock has been broken
// (the holder was stopped for longer than the stale age) the path may name a successor's file,
// which must keep its own time. The thread is detached and owns the state with the guard, so a
// release only flags it and never waits for the thread to be scheduled; after the flag the thread
// touches the file no more, and the descriptor closes when the last owner lets go.
class DeviceLock::Renewal {
 public:
  Renewal(ScopedFd fd, struct timespec modified, std::chrono::nanoseconds interval)
      : fd_(std::move(fd)), interval_(interval), modified_(modified) {}
  Renewal(const Renewal&) = delete;
  Renewal& operator=(const Renewal&) = delete;

  static void start(const std::shared_ptr<Renewal>& renewal) {
    std::thread([renewal] { renewal->run(); }).detach();
  }

  // Ends the renewals and gives the modification time of the file's last one.
  struct timespec stop() {
    struct timespec last;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stopping_ = true;
      last = modified_;
    }
    wake_.notify_one();
    return last;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> guard(mutex_);
    while (!wake_.wait_for(guard, interval_, [this] { return stopping_; })) {
      // Both times become the current time. A failure is left to the next round; the file
      // turns stale only after 20 s without a renewal.
      struct stat st;
      if (::futimens(fd_.get(), nullptr) == 0 && ::fstat(fd_.get(), &st) == 0) {
        modified_ = st.st_mtim;
      }
    }
  }

  const ScopedFd fd_;
  const std::chrono::nanoseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  struct timespec modified_;
};

DeviceLock::DeviceLock(std::filesystem::path path, const struct stat& created)
    : path_(std::move(path)),
      held_(true),
      device_(created.st_dev),
      inode_(created.st_ino),
      modified_(created.st_mtim) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      device_(other.device_),
      inode_(other.inode_),
      modified_(other.modified_),
      renewal_(std::move(other.renewal_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
    device_ = other.device_;
    inode_ = other.inode_;
    modified_ = other.modified_;
    renewal_ = std::move(other.renewal_);
  }
  return *this;
}

DeviceLock::~DeviceLock() { release(); }

bool DeviceLock::keep_fresh(ScopedFd fd, std::chrono::nanoseconds interval) {
  auto renewal = std::make_shared<Renewal>(std::move(fd), modified_, interval);
  try {
    Renewal::start(renewal);
  } catch (const std::system_error&) {
    return false;
  }
  renewal_ = std::move(renewal);
  return true;
}

void DeviceLock::release() {
  if (!held_) return;
  held_ = false;
  // The renewal ends first, so that the time compared below is the file's last one.
  if (renewal_) {
    modified_ = renewal_->stop();
    renewal_.reset();
  }
  // Another process may have broken this lock as stale and hold its own file at the path now,
  // possibly under a reused inode number but then with a later modification time. A breaker
  // that judged an older file may also have exchanged this file out for a few microseconds
  // before giving it back, so a mismatch is looked at again briefly before giving up; otherwise
  // the file would stay behind and block everyone until it turns stale.
  for (int look = 0; look < 5; ++look) {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) return;
    if (st.st_dev == device_ && st.st_ino == inode_ && st.st_mtim.tv_sec == modified_.tv_sec &&
        st.st_mtim.tv_nsec == modified_.tv_nsec) {
      ::unlink(path_.c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

// The identity of a file as judged stale: a file that was removed and replaced may reuse the
// inode number, but not with the same modification time.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  struct timespec modified;

  static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_mtim}; }
  bool same_as(const struct stat& st) const {
    return st.st_dev == device && st.st_ino == inode && st.st_mtim.tv_sec == modified.tv_sec &&
           st.st_mtim.tv_nsec == modified.tv_nsec;
  }
};

// True when the wall clock lies more than `age` after `modified`. A time in the future is never
// stale.
bool older_than(const struct timespec& modified, std::chrono::nanoseconds age) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  constexpr std::int64_t kBillion = 1'000'000'000;
  // Compare whole seconds first so that planted extreme times cannot overflow the arithmetic.
  const std::int64_t age_seconds = age.count() / kBillion;
  if (modified.tv_sec > now.tv_sec) return false;
  if (now.tv_sec - modified.tv_sec > age_seconds + 1) return true;
  const std::int64_t elapsed =
      (now.tv_sec - modified.tv_sec) * kBillion + (now.tv_nsec - modified.tv_nsec);
  return elapsed > age.count();
}

// Writes the process id and a line feed; a failure is ignored, since nothing reads the content.
void write_pid(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// A name beside the lock file that no other process or thread uses at the same time.
std::filesystem::path unique_sibling(const std::filesystem::path& lock_path) {
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[80];
  std::snprintf(suffix, sizeof suffix, ".%ld.%llu.%016llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(counter.fetch_add(1)),
                static_cast<unsigned long long>(random()));
  std::filesystem::path name = lock_path;
  name += suffix;
  return name;
}

}  // namespace

// The steps of one acquisition. A friend of DeviceLock so that it alone makes held guards.
class DeviceLockAcquirer {
 public:
  DeviceLockAcquirer(std::filesystem::path lock_path, const internal::LockPolicy& policy)
      : path_(std::move(lock_path)), policy_(policy) {}

  LockResult run(std::chrono::nanoseconds wait) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) return held_from(fd);
      if (errno != EEXIST) return LockError{LockError::Kind::Io, errno_text(errno)};

      // Only a regular file can be the remains of a holder. Anything else at the path (an old
      // directory, a device) is nobody's lock file and is left alone: the caller waits as for a
      // live holder.
      struct stat st;
      if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          older_than(st.st_mtim, policy_.stale_age)) {
        const Break outcome = break_stale(FileIdentity::of(st));
        if (outcome == Break::Taken) return std::move(*taken_);
        if (outcome == Break::Retry) continue;
      }
      if (std::chrono::steady_clock::now() - start >= wait) {
        return LockError{LockError::Kind::Timeout, "the device lock is held"};
      }
      std::this_thread::sleep_for(policy_.retry_pause);
    }
  }

 private:
  enum class Break {
    // This acquisition now holds the lock (taken_ is set).
    Taken,
    // The path is free or was freed: attempt the exclusive creation again at once.
    Retry,
    // Somebody else's lock sits at the path, or the stale file cannot be removed: wait.
    Live,
  };

  LockResult held_from(int raw_fd) {
    ScopedFd fd(raw_fd);
    write_pid(fd.get());
    struct stat st {};
    ::fstat(fd.get(), &st);
    return guard_for(std::move(fd), st);
  }

  // The guard for a lock file this acquisition created and still has open, with its renewal
  // running. Without a renewal the hold could not be kept from going stale, so the file is
  // given up again and the acquisition fails.
  LockResult guard_for(ScopedFd fd, const struct stat& created) {
    DeviceLock lock(path_, created);
    if (!lock.keep_fresh(std::move(fd), policy_.renew_interval)) {
      lock.release();
      return LockError{LockError::Kind::Io, "no thread can keep the device lock fresh"};
    }
    return lock;
  }

  // Breakers take turns through a second file beside the lock, so that no two exchange at the
  // same moment: two overlapping exchanges can pass files between them in an order that leaves
  // a released holder's file, or a breaker's own, at the path until it turns stale. The turn is
  // for liveness only; the exchange alone keeps two holders apart. A turn file left by a breaker
  // that died within its few microseconds follows the lock's own stale rule.
  Break break_stale(const FileIdentity& judged) {
    std::filesystem::path turn = path_;
    turn += ".break";
    const int fd = ::open(turn.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      struct stat st;
      if (errno == EEXIST && ::stat(turn.c_str(), &st) == 0 &&
          older_than(st.st_mtim, policy_.stale_age)) {
        ::unlink(turn.c_str());
      }
      return Break::Live;
    }
    ::close(fd);
    const Break outcome =
        policy_.atomic_exchange ? break_by_exchange(judged) : break_by_moving_aside(judged);
    ::unlink(turn.c_str());
    return outcome;
  }

  // Puts a new lock file in place of the one judged stale, atomically, so the path is never
  // free, then checks what came out.
  Break break_by_exchange(const FileIdentity& judged) {
    const std::filesystem::path mine = unique_sibling(path_);
    ScopedFd fd(::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) return Break::Live;
    write_pid(fd.get());
    struct stat own {};
    ::fstat(fd.get(), &own);

    // Look once more right before the exchange: another breaker has usually replaced the stale
    // file by now, and not displacing its fresh lock even briefly spares its holder a release
    // that finds a stranger's file at the path.
    struct stat now;
    const bool present = ::stat(path_.c_str(), &now) == 0;
    const bool gone = !present && errno == ENOENT;
    if (!present || !judged.same_as(now)) {
      ::unlink(mine.c_str());
      return gone ? Break::Retry : Break::Live;
    }
    if (::renameat2(AT_FDCWD, mine.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) != 0) {
      const int error = errno;
      ::unlink(mine.c_str());
      if (error == ENOENT) return Break::Retry;  // released or broken meanwhile
      if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        return break_by_moving_aside(judged);
      }
      return Break::Live;
    }
    // `mine` now names what stood at the path.
    struct stat out;
    if (::stat(mine.c_str(), &out) == 0 && judged.same_as(out)) {
      ::unlink(mine.c_str());
      taken_.emplace(guard_for(std::move(fd), own));
      return Break::Taken;
    }
    // A fresh lock of another holder came out: give it back. Until then our own file kept the
    // path occupied, so nobody could create it in between.
    if (::renameat2(AT_FDCWD, mine.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) != 0) {
      // Our file left the path meanwhile (a holder's release can remove it): put the other
      // holder's file back only where the path is still free.
      if (::renameat2(AT_FDCWD, mine.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0) {
        return Break::Live;
      }
    }
    ::unlink(mine.c_str());
    return Break::Live;
  }

  // For file systems without an atomic exchange: move the file aside, check it, and restore it
  // when it is not the one judged stale. The path is free between the move and the restore.
  Break break_by_moving_aside(const FileIdentity& judged) {
    const std::filesystem::path aside = unique_sibling(path_);
    if (::rename(path_.c_str(), aside.c_str()) != 0) {
      return errno == ENOENT ? Break::Retry : Break::Live;
    }
    struct stat out;
    if (::stat(aside.c_str(), &out) == 0 && judged.same_as(out)) {
      ::unlink(aside.c_str());
      return Break::Retry;
    }
    // link() never replaces: the restore fails when somebody has created the path meanwhile.
    ::link(aside.c_str(), path_.c_str());
    ::unlink(aside.c_str());
    return Break::Live;
  }

  std::filesystem::path path_;
  internal::LockPolicy policy_;
  std::optional<LockResult> taken_;
};

namespace internal {

LockResult acquire_device_lock_with(const std::filesystem::path& dir, std::chrono::nanoseconds wait,
                                    const LockPolicy& policy) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return LockError{LockError::Kind::Io, error.message()};
  // Whoever created the directory, it is the user's alone from now on; a failure is harmless.
  ::chmod(dir.c_str(), 0700);
  return DeviceLockAcquirer(dir / kDeviceLockFile, policy).run(wait);
}

}  // namespace internal

LockResult acquire_device_lock(const std::filesystem::path& dir, std::chrono::milliseconds wait) {
  return internal::acquire_device_lock_with(dir, wait, internal::LockPolicy{});
}

}  // namespace orvel::signin
