// Prints the cost of one sign-out watch check (signin_dir() and read_signed_out_at) and of one
// uncontended acquire_device_lock + release, each with the cost of a bare open/read/close of the
// same file, measured in the same run, and the ratio between them.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signout_marker.h"

namespace {

namespace fs = std::filesystem;
using namespace orvel::signin;

constexpr int kRounds = 7;
constexpr int kIterations = 20000;

// The median over rounds of the mean time of one call, in nanoseconds.
double measure(const std::function<void()>& once) {
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) once();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    rounds.push_back(took.count() / kIterations);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[kRounds / 2];
}

volatile long sink = 0;

void bare_read(const fs::path& path) {
  char buffer[64];
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  sink = sink + ::read(fd, buffer, sizeof buffer);
  ::close(fd);
}

void report(const char* what, double cost, double baseline) {
  std::printf("%-44s %9.0f ns   bare open/read/close %7.0f ns   ratio %5.1f\n", what, cost,
              baseline, cost / baseline);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/orvel-signin-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path base = pattern;
  // The watch computes the default directory: no explicit directory, a runtime base and a HOME
  // to hash, as on a desktop.
  ::unsetenv("ORVEL_SIGNIN_DIR");
  ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  ::setenv("HOME", "/home/someone-with-a-longer-name", 1);
  const fs::path dir = signin_dir();
  fs::create_directories(dir);

  const fs::path marker = dir / kSignoutMarkerFile;
  std::ofstream(marker) << "1700000000000\n";
  const double bare_marker = measure([&] { bare_read(marker); });
  const double watch = measure([] { sink = sink + read_signed_out_at(signin_dir()); });
  report("sign-out watch check", watch, bare_marker);

  const fs::path lock_file = dir / kDeviceLockFile;
  std::ofstream(lock_file) << getpid() << "\n";
  const double bare_lock = measure([&] { bare_read(lock_file); });
  fs::remove(lock_file);
  const double lock = measure([&] {
    LockResult result = acquire_device_lock(dir, std::chrono::milliseconds(0));
    if (!result) std::abort();
    result.lock().release();
  });
  report("uncontended device lock acquire + release", lock, bare_lock);

  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
