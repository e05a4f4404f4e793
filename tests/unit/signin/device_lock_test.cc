#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shared-signin/src/device_lock.h"

namespace orvel::signin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class DeviceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvel-lock-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "signin";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path lock_file() const { return dir_ / kDeviceLockFile; }

  // Leaves a lock file as a holder would, dated `age` ago (negative: in the future).
  void plant_lock(std::chrono::nanoseconds age) {
    fs::create_directories(dir_);
    std::ofstream(lock_file()) << "999999\n";
    set_age(lock_file(), age);
  }
  static void set_age(const fs::path& path, std::chrono::nanoseconds age) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto when =
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) - age;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = seconds.count();
    times[0].tv_nsec = times[1].tv_nsec = (when - seconds).count();
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  static std::string content(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    return names;
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(DeviceLockTest, MissingDirectoryIsCreatedPrivateAndTheLockTakenAtOnce) {
  dir_ = root_ / "a" / "b" / "signin";
  LockResult result = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_TRUE(result.lock().held());
  EXPECT_EQ(result.lock().path(), lock_file());
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(content(lock_file()), std::to_string(::getpid()) + "\n");
  result.lock().release();
  EXPECT_FALSE(result.lock().held());
  EXPECT_FALSE(fs::exists(lock_file()));
  result.lock().release();  // a second release does nothing
  EXPECT_FALSE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, ExistingDirectoryIsMadePrivate) {
  fs::create_directories(dir_);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  LockResult result = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DeviceLockTest, StaleFilesAreBrokenWithoutWaitingAndLiveOnesAreWaitedFor) {
  static const struct {
    const char* what;
    std::chrono::nanoseconds age;
    bool stale;
  } cases[] = {
      {"21 s old", 21s, true},  {"an hour old", 1h, true}, {"just past 20 s", 20s + 5ms, true},
      {"19 s old", 19s, false}, {"fresh", 0s, false},      {"dated in the future", -1h, false},
  };
  for (const bool exchange : {true, false}) {
    for (const auto& c : cases) {
      plant_lock(c.age);
      internal::LockPolicy policy;
      policy.atomic_exchange = exchange;
      // A wait of zero: a stale file is broken without any look at the wait; a live one gives
      // Timeout after the first attempt.
      LockResult result = internal::acquire_device_lock_with(dir_, 0ms, policy);
      EXPECT_EQ(result.ok(), c.stale) << c.what << " exchange=" << exchange;
      if (result.ok()) {
        EXPECT_EQ(content(lock_file()), std::to_string(::getpid()) + "\n") << c.what;
        result.lock().release();
      } else {
        EXPECT_EQ(result.error().kind, LockError::Kind::Timeout) << c.what;
        EXPECT_EQ(content(lock_file()), "999999\n") << c.what;  // the live file is untouched
      }
      // Breaking leaves no file of its own behind.
      EXPECT_EQ(entries().size(), result.ok() ? 0u : 1u) << c.what;
      fs::remove(lock_file());
    }
  }
}

TEST_F(DeviceLockTest, LiveHolderMakesTheCallerWaitTheWholeWait) {
  // Young enough to stay live for the whole 3 s wait (a 19 s old file turns stale during it).
  plant_lock(16s);
  const auto start = std::chrono::steady_clock::now();
  LockResult result = acquire_device_lock(dir_, 3s);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, LockError::Kind::Timeout);
  EXPECT_GE(waited, 3s);
  EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, WaiterTakesTheLockOnceTheHolderReleases) {
  LockResult first = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(first.ok());
  std::thread releaser([&] {
    std::this_thread::sleep_for(200ms);
    first.lock().release();
  });
  LockResult second = acquire_device_lock(dir_, 3s);
  releaser.join();
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(DeviceLockTest, DirectoryProblemsAreIoErrors) {
  fs::create_directories(root_);
  std::ofstream(root_ / "plain") << "x";
  for (const fs::path& dir : {root_ / "plain", root_ / "plain" / "below"}) {
    LockResult result = acquire_device_lock(dir, 0ms);
    ASSERT_FALSE(result.ok()) << dir;
    EXPECT_EQ(result.error().kind, LockError::Kind::Io) << dir;
    EXPECT_FALSE(result.error().message.empty());
  }
}

TEST_F(DeviceLockTest, ADirectoryAtTheLockPathIsWaitedForAndLeftAlone) {
  for (const bool exchange : {true, false}) {
    for (const auto age : {std::chrono::nanoseconds(0s), std::chrono::nanoseconds(1h)}) {
      fs::create_directories(lock_file());
      std::ofstream(lock_file() / "inside") << "x";
      set_age(lock_file(), age);
      struct stat before;
      ASSERT_EQ(::stat(lock_file().c_str(), &before), 0);
      internal::LockPolicy policy;
      policy.atomic_exchange = exchange;
      LockResult blocked = internal::acquire_device_lock_with(dir_, 100ms, policy);
      ASSERT_FALSE(blocked.ok()) << "exchange=" << exchange;
      EXPECT_EQ(blocked.error().kind, LockError::Kind::Timeout);
      struct stat after;
      ASSERT_EQ(::stat(lock_file().c_str(), &after), 0);
      EXPECT_TRUE(S_ISDIR(after.st_mode));
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_TRUE(fs::exists(lock_file() / "inside"));
      EXPECT_EQ(entries(), std::vector<std::string>{kDeviceLockFile});
      fs::remove_all(lock_file());
    }
  }
}

TEST_F(DeviceLockTest, ReleaseRemovesOnlyTheHoldersOwnFile) {
  LockResult result = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(result.ok());
  // Somebody broke the lock and put a file of their own in its place.
  std::ofstream(dir_ / "other") << "4242\n";
  fs::rename(dir_ / "other", lock_file());
  result.lock().release();
  EXPECT_EQ(content(lock_file()), "4242\n");
  fs::remove(lock_file());

  // The same after a removal and a new creation that may reuse the inode number: the
  // successor's file was made at least 20 s later.
  LockResult broken = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(broken.ok());
  fs::remove(lock_file());
  std::ofstream(lock_file()) << "4343\n";
  set_age(lock_file(), -21s);
  broken.lock().release();
  EXPECT_EQ(content(lock_file()), "4343\n");
  fs::remove(lock_file());

  // Released after the file vanished: nothing is reported, nothing breaks.
  LockResult again = acquire_device_lock(dir_, 0ms);
  ASSERT_TRUE(again.ok());
  fs::remove(lock_file());
  again.lock().release();
  EXPECT_FALSE(fs::exists(lock_file()));
}

// A stale age of 300 ms stands for the 20 s, a renewal every 50 ms for the 5 s.
TEST_F(DeviceLockTest, AHeldLockIsKeptFreshAndReleasedAfterRenewals) {
  internal::LockPolicy policy;
  policy.stale_age = 300ms;
  policy.renew_interval = 50ms;
  LockResult held = internal::acquire_device_lock_with(dir_, 0ms, policy);
  ASSERT_TRUE(held.ok());
  struct stat created;
  ASSERT_EQ(::stat(lock_file().c_str(), &created), 0);

  // Held for three stale ages: a waiter that polls the whole time never breaks it.
  LockResult waiter = internal::acquire_device_lock_with(dir_, 900ms, policy);
  ASSERT_FALSE(waiter.ok());
  EXPECT_EQ(waiter.error().kind, LockError::Kind::Timeout);
  struct stat renewed;
  ASSERT_EQ(::stat(lock_file().c_str(), &renewed), 0);
  EXPECT_EQ(renewed.st_ino, created.st_ino);
  EXPECT_GT(std::chrono::seconds(renewed.st_mtim.tv_sec) +
                std::chrono::nanoseconds(renewed.st_mtim.tv_nsec),
            std::chrono::seconds(created.st_mtim.tv_sec) +
                std::chrono::nanoseconds(created.st_mtim.tv_nsec) + 500ms);

  // The release still knows its own file although its time has moved on, and stops renewing:
  // a successor's file keeps the time it was given.
  held.lock().release();
  EXPECT_FALSE(fs::exists(lock_file()));
  plant_lock(1h);
  std::this_thread::sleep_for(200ms);
  LockResult successor = internal::acquire_device_lock_with(dir_, 0ms, policy);
  EXPECT_TRUE(successor.ok()) << "the planted file was renewed after the release";
}

// A guard whose lock was broken while it was stopped renews only its own file, which is no longer
// at the path, and its release leaves the successor's file alone.
TEST_F(DeviceLockTest, ABrokenHoldersRenewalNeverTouchesTheSuccessor) {
  internal::LockPolicy policy;
  policy.renew_interval = 20ms;
  LockResult held = internal::acquire_device_lock_with(dir_, 0ms, policy);
  ASSERT_TRUE(held.ok());
  fs::remove(lock_file());
  plant_lock(10s);
  struct stat planted;
  ASSERT_EQ(::stat(lock_file().c_str(), &planted), 0);
  std::this_thread::sleep_for(150ms);
  struct stat later;
  ASSERT_EQ(::stat(lock_file().c_str(), &later), 0);
  EXPECT_EQ(later.st_mtim.tv_sec, planted.st_mtim.tv_sec);
  EXPECT_EQ(later.st_mtim.tv_nsec, planted.st_mtim.tv_nsec);
  held.lock().release();
  EXPECT_EQ(content(lock_file()), "999999\n");
}

TEST_F(DeviceLockTest, GuardReleasesInItsDestructorAndMovesOwnership) {
  {
    LockResult result = acquire_device_lock(dir_, 0ms);
    ASSERT_TRUE(result.ok());
    DeviceLock moved = std::move(result.lock());
    EXPECT_FALSE(result.lock().held());
    EXPECT_TRUE(moved.held());
    result = LockResult(LockError{LockError::Kind::Timeout, ""});  // drops the moved-from guard
    EXPECT_TRUE(fs::exists(lock_file()));
  }
  EXPECT_FALSE(fs::exists(lock_file()));
}

}  // namespace
}  // namespace orvel::signin
