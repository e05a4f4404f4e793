// Many real processes contend for the device lock while some holders die holding it and stale
// files are planted; the shared log must show that no two holders ever overlapped.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWorkers = 16;
constexpr int kIterations = 150;
constexpr int kPlanters = 2;

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

TEST(DeviceLockStress, NoTwoHoldersEverOverlap) {
  char pattern[] = "/tmp/orvel-lock-stress-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const fs::path dir = root / "signin";
  const fs::path log = root / "holders.log";
  const fs::path stop = root / "stop";
  fs::create_directories(dir);

  std::vector<pid_t> workers;
  std::vector<pid_t> planters;
  for (int i = 0; i < kWorkers; ++i) {
    workers.push_back(spawn({ORVEL_STRESS_WORKER, "worker", dir, log, std::to_string(kIterations),
                             std::to_string(1000 + i)}));
  }
  for (int i = 0; i < kPlanters; ++i) {
    planters.push_back(
        spawn({ORVEL_STRESS_WORKER, "planter", dir, log, stop, std::to_string(2000 + i)}));
  }
  const auto wait_for = [](pid_t child) {
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child " << child << " status " << status;
  };
  for (pid_t child : workers) wait_for(child);
  std::ofstream(stop) << "";
  for (pid_t child : planters) wait_for(child);

  std::ifstream in(log);
  std::string line;
  std::string holder;  // "<pid> <n>" of the current holder, empty while the lock is free
  int entries = 0;
  int planted = 0;
  int line_number = 0;
  std::set<std::string> planter_pids;
  for (pid_t pid : planters) planter_pids.insert(std::to_string(pid));
  while (std::getline(in, line)) {
    ++line_number;
    ASSERT_GE(line.size(), 3u) << "line " << line_number;
    const std::string who = line.substr(2);
    if (line[0] == 'E') {
      ASSERT_TRUE(holder.empty()) << "line " << line_number << ": " << who << " entered while "
                                  << holder << " held the lock";
      holder = who;
      ++entries;
      if (planter_pids.count(who.substr(0, who.find(' ')))) ++planted;
    } else {
      ASSERT_EQ(line[0], 'X') << "line " << line_number;
      ASSERT_EQ(who, holder) << "line " << line_number;
      holder.clear();
    }
  }
  EXPECT_TRUE(holder.empty());
  std::printf("holders: %d, planted stale files among them: %d\n", entries, planted);
  // Every iteration of every worker held the lock once (its abandonment through a child), and
  // every planted file was a holder too; the planters must have had their chances.
  EXPECT_EQ(entries, kWorkers * kIterations + planted);
  EXPECT_GE(planted, 20);

  // Breakers leave none of their own files behind.
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "device.lock") << "left behind: " << entry.path();
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
