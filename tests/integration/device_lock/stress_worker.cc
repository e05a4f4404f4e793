// One process of the device-lock stress test. Modes, with a shortened stale age:
//   worker <dir> <log> <iterations> <seed>: acquires and releases the lock again and again, and
//     once abandons it the way a dying holder does (a child takes it and exits without release);
//   planter <dir> <log> <stop-file> <seed>: whenever the lock is free, creates the lock file
//     itself and leaves it dated an hour back, as if its holder had died long ago, until the stop
//     file exists;
//   long <dir> <log> <hold-ms> <count>: takes the lock `count` times and keeps it for longer than
//     the stale age each time.
// And with the production stale age, renewal and retry pause:
//   holder <dir> <log> <hold-ms> -: takes the lock once and keeps it for `hold-ms`;
//   waiter <dir> <log> <give-up-s> -: asks with the callers' 3 s wait again and again until it
//     gets the lock once, or fails after `give-up-s`.
// Every holder appends "E <pid> <n>" on entry and "X <pid> <n>" on exit to the shared log with
// O_APPEND, so that the log's order is the order of the writes across all processes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "shared-signin/src/device_lock.h"

namespace {

using namespace std::chrono_literals;
using orvel::signin::LockResult;
namespace internal = orvel::signin::internal;

// Short enough that abandoned files go stale within the run, long enough that no holder of this
// test (which holds for well under a millisecond) is ever taken for dead.
constexpr auto kStaleAge = 500ms;

int log_fd = -1;

void record(char what, int n) {
  char line[64];
  const int length =
      std::snprintf(line, sizeof line, "%c %d %d\n", what, static_cast<int>(::getpid()), n);
  if (::write(log_fd, line, static_cast<std::size_t>(length)) != length) std::_Exit(3);
}

LockResult acquire(const char* dir) {
  internal::LockPolicy policy;
  policy.stale_age = kStaleAge;
  policy.retry_pause = 1ms;
  policy.renew_interval = kStaleAge / 5;
  return internal::acquire_device_lock_with(dir, 60s, policy);
}

int long_holder(const char* dir, std::chrono::milliseconds hold, int count) {
  for (int n = 0; n < count; ++n) {
    LockResult lock = acquire(dir);
    if (!lock) return 2;
    record('E', n);
    std::this_thread::sleep_for(hold);
    record('X', n);
    lock.lock().release();
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

int production_holder(const char* dir, std::chrono::milliseconds hold) {
  LockResult lock = orvel::signin::acquire_device_lock(dir, 3s);
  if (!lock) return 2;
  record('E', 0);
  std::this_thread::sleep_for(hold);
  record('X', 0);
  lock.lock().release();
  return 0;
}

int production_waiter(const char* dir, std::chrono::seconds give_up) {
  const auto end = std::chrono::steady_clock::now() + give_up;
  while (std::chrono::steady_clock::now() < end) {
    LockResult lock = orvel::signin::acquire_device_lock(dir, 3s);
    if (!lock) {
      if (lock.error().kind != orvel::signin::LockError::Kind::Timeout) return 2;
      continue;
    }
    record('E', 0);
    std::this_thread::sleep_for(5ms);
    record('X', 0);
    lock.lock().release();
    return 0;
  }
  return 6;
}

int worker(const char* dir, int iterations, std::mt19937& random) {
  const int abandon_at = static_cast<int>(random() % static_cast<unsigned>(iterations));
  for (int n = 0; n < iterations; ++n) {
    if (n == abandon_at) {
      const pid_t child = ::fork();
      if (child == 0) {
        LockResult lock = acquire(dir);
        if (!lock) std::_Exit(4);
        record('E', n);
        record('X', n);
        std::_Exit(0);  // dies holding the lock: no destructor, no release
      }
      int status = 0;
      if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0) {
        return 4;
      }
      continue;
    }
    LockResult lock = acquire(dir);
    if (!lock) {
      std::fprintf(stderr, "worker %d: no lock: %s\n", static_cast<int>(::getpid()),
                   lock.error().message.c_str());
      return 2;
    }
    record('E', n);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
    record('X', n);
    lock.lock().release();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
  }
  return 0;
}

int planter(const char* dir, const char* stop_file, std::mt19937& random) {
  const std::string path = std::string(dir) + "/" + orvel::signin::kDeviceLockFile;
  for (int n = 0; ::access(stop_file, F_OK) != 0;) {
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 4000));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    record('E', n);
    record('X', n);
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::futimens(fd, times);
    ::close(fd);
    ++n;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: %s worker <dir> <log> <iterations> <seed> | planter <dir> <log> "
                 "<stop-file> <seed> | long <dir> <log> <hold-ms> <count> | holder <dir> <log> "
                 "<hold-ms> - | waiter <dir> <log> <give-up-s> -\n",
                 argv[0]);
    return 64;
  }
  const std::string mode = argv[1];
  log_fd = ::open(argv[3], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (log_fd < 0) return 5;
  std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
  if (mode == "worker") return worker(argv[2], std::atoi(argv[4]), random);
  if (mode == "planter") return planter(argv[2], argv[4], random);
  if (mode == "long") {
    return long_holder(argv[2], std::chrono::milliseconds(std::atoi(argv[4])), std::atoi(argv[5]));
  }
  if (mode == "holder")
    return production_holder(argv[2], std::chrono::milliseconds(std::atoi(argv[4])));
  if (mode == "waiter") return production_waiter(argv[2], std::chrono::seconds(std::atoi(argv[4])));
  return 64;
}
