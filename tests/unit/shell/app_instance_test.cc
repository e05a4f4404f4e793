#include "src/main/app_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvel::shell {
namespace {

namespace fs = std::filesystem;

// True while `pid` exists, a zombie included: a zombie is what an unreaped child leaves.
bool exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// Runs the default main context, where the child watch lives, until `done` holds or 10 s passed.
template <class F>
bool iterate_until(F done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10 * 1000);
  }
  return true;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SpawnDetached, TheChildInheritsAndIsReapedWithoutTakingOtherStatuses) {
  fs::path dir = fs::temp_directory_path() / ("orvel-spawn-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path out = dir / "out";
  setenv("ORVEL_SPAWN_TEST", "inherited", 1);
  fs::path cwd_before = fs::current_path();
  fs::current_path(dir);

  // Another child of this process, which its starter waits for itself.
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) _exit(5);

  // The child writes what it got: its arguments, one variable, its directory, and whether a
  // descriptor of ours without close-on-exec leaked into it.
  int leaked = dup(STDOUT_FILENO);
  std::string script =
      "printf '%s|' \"$0\" \"$@\" \"$ORVEL_SPAWN_TEST\" \"$(pwd)\" > out.tmp; "
      "[ -e /proc/self/fd/" +
      std::to_string(leaked) +
      " ] && echo leaked >> out.tmp; "
      "mv out.tmp out; exit 3";
  Result<pid_t> child = spawn_detached("/bin/sh", {"sh", "-c", script, "arg0", "one arg"});
  close(leaked);
  ASSERT_TRUE(child.ok()) << child.error();

  EXPECT_TRUE(iterate_until([&] { return fs::exists(out) && !exists(*child); }))
      << "the child is still there (a zombie?)";
  EXPECT_EQ(read_file(out), "arg0|one arg|inherited|" + dir.string() + "|");

  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other) << "the other child's status was taken";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);

  fs::current_path(cwd_before);
  unsetenv("ORVEL_SPAWN_TEST");
  fs::remove_all(dir);
}

TEST(SpawnDetached, AFailedStartAnswersTheSystemsText) {
  Result<pid_t> child = spawn_detached("/nonexistent/orvel-program", {"orvel-program"});
  ASSERT_FALSE(child.ok());
  EXPECT_NE(child.error().find("No such file or directory"), std::string::npos) << child.error();
}

TEST(SpawnDetached, TheRunningProgramIsFound) {
  Result<std::string> exe = current_exe();
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_EQ(fs::path(*exe), fs::canonical("/proc/self/exe"));
}

}  // namespace
}  // namespace orvel::shell
