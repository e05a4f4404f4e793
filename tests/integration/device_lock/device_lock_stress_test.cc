// Many real processes contend for the device lock while some holders die holding it, stale files
// are planted and some holders keep the lock longer than the stale age; the shared log must show
// that no two holders ever overlapped.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWorkers = 16;
constexpr int kIterations = 150;
constexpr int kPlanters = 2;
// Holders that keep the lock for 2.5 times the workers' stale age of 500 ms.
constexpr int kLongHolders = 2;
constexpr int kLongHolds = 3;

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

void wait_for(pid_t child) {
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "child " << child << " status " << status;
}

class DeviceLockStress : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvel-lock-stress-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "signin";
    log_ = root_ / "holders.log";
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  pid_t start(const std::string& mode, const std::string& third, const std::string& fourth) {
    return spawn({ORVEL_STRESS_WORKER, mode, dir_, log_, third, fourth});
  }

  // Reads the holders' log: every entry must find the lock free and every exit must be the
  // current holder's. Returns the number of entries per process id.
  std::map<std::string, int> holders() {
    std::map<std::string, int> entries;
    std::ifstream in(log_);
    std::string line;
    std::string holder;  // "<pid> <n>" of the current holder, empty while the lock is free
    int line_number = 0;
    while (std::getline(in, line)) {
      ++line_number;
      EXPECT_GE(line.size(), 3u) << "line " << line_number;
      if (line.size() < 3) break;
      const std::string who = line.substr(2);
      if (line[0] == 'E') {
        EXPECT_TRUE(holder.empty()) << "line " << line_number << ": " << who << " entered while "
                                    << holder << " held the lock";
        holder = who;
        ++entries[who.substr(0, who.find(' '))];
      } else {
        EXPECT_EQ(line[0], 'X') << "line " << line_number;
        EXPECT_EQ(who, holder) << "line " << line_number;
        holder.clear();
      }
    }
    EXPECT_TRUE(holder.empty());
    return entries;
  }

  // Breakers leave none of their own files behind.
  void expect_only_the_lock_file() {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_EQ(entry.path().filename(), "device.lock") << "left behind: " << entry.path();
    }
  }

  fs::path root_;
  fs::path dir_;
  fs::path log_;
};

TEST_F(DeviceLockStress, NoTwoHoldersEverOverlap) {
  const fs::path stop = root_ / "stop";
  std::vector<pid_t> workers;
  std::vector<pid_t> planters;
  std::vector<pid_t> long_holders;
  for (int i = 0; i < kWorkers; ++i) {
    workers.push_back(start("worker", std::to_string(kIterations), std::to_string(1000 + i)));
  }
  for (int i = 0; i < kPlanters; ++i) {
    planters.push_back(
        spawn({ORVEL_STRESS_WORKER, "planter", dir_, log_, stop, std::to_string(2000 + i)}));
  }
  for (int i = 0; i < kLongHolders; ++i) {
    long_holders.push_back(start("long", "1250", std::to_string(kLongHolds)));
  }
  for (pid_t child : workers) wait_for(child);
  for (pid_t child : long_holders) wait_for(child);
  std::ofstream(stop) << "";
  for (pid_t child : planters) wait_for(child);

  const std::map<std::string, int> entries = holders();
  int all = 0;
  for (const auto& [pid, count] : entries) all += count;
  int planted = 0;
  for (pid_t pid : planters) {
    if (const auto found = entries.find(std::to_string(pid)); found != entries.end()) {
      planted += found->second;
    }
  }
  std::printf("holders: %d, planted stale files among them: %d\n", all, planted);
  // Every iteration of every worker held the lock once (its abandonment through a child), every
  // long hold counted once, and every planted file was a holder too; the planters must have had
  // their chances.
  EXPECT_EQ(all, kWorkers * kIterations + kLongHolders * kLongHolds + planted);
  EXPECT_GE(planted, 20);
  expect_only_the_lock_file();
}

// With the production constants: a hold of 25 s outlasts the stale age of 20 s, while processes
// that ask with the callers' 3 s wait again and again stand by; none of them may take the lock
// before the holder lets it go.
TEST_F(DeviceLockStress, AHoldLongerThanTheStaleAgeIsNeverBroken) {
  const pid_t holder = start("holder", "25000", "-");
  for (int i = 0; i < 200 && !fs::exists(dir_ / "device.lock"); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(dir_ / "device.lock"));
  std::vector<pid_t> waiters;
  for (int i = 0; i < 4; ++i) waiters.push_back(start("waiter", "45", "-"));
  wait_for(holder);
  for (pid_t child : waiters) wait_for(child);

  const std::map<std::string, int> entries = holders();
  EXPECT_EQ(entries.size(), 5u);
  for (const auto& [pid, count] : entries) EXPECT_EQ(count, 1) << pid;
  // The holder entered first; the no-overlap check above puts every waiter after its exit.
  std::ifstream in(log_);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "E " + std::to_string(holder) + " 0");
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
