/*
 * Checks where the shared sign-in state is kept and the values that go with it. signin_dir() reads
 * four environment variables and either returns an explicit directory as it stands or adds a name
 * with a hash of HOME to a base directory. The tests change the real environment of the process,
 * so those that do hold an Environment object that puts it back, and they must not run beside
 * other threads that use the environment. The remaining tests cover the clock conversion and the
 * context that joins the directory to the vault entry and the lock wait.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "shared-signin/src/shared_signin.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/vault_ids.h"
#include "shared-signin/src/wall_clock.h"

namespace orvel::signin {
namespace {

// Saving and restoring go by this list. A variable that a test changes but that is missing here
// would leak into later tests.
constexpr const char* kVariables[] = {"ORVEL_SIGNIN_DIR", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"};

// Sets the four variables a directory depends on for one test and puts the old values back.
class Environment {
 public:
  // Copies each value, since the pointer from getenv may go stale once setenv runs. Unset and
  // empty are kept apart because they can lead to different directories.
  Environment() {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  // Also runs when a failed ASSERT leaves the test early.
  ~Environment() {
    for (const auto& [name, value] : saved_) apply(name.c_str(), value);
  }
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

using Var = std::optional<std::string>;
const Var unset = std::nullopt;

TEST(SigninDir, ChoosesTheDirectoryFromTheEnvironment) {
  const std::string root_name = "orvel-signin-d5b83f0a";  // HOME=/root
  // The name for an empty HOME; an unset HOME and one that is not UTF-8 lead to it too.
  const std::string empty_name = "orvel-signin-84222325";
  static const struct {
    const char* what;
    // Listed in order of precedence. An empty XDG_RUNTIME_DIR is passed over for TMPDIR, but an
    // empty TMPDIR is taken as it is and leaves a bare relative name instead of one under /tmp.
    Var explicit_dir, runtime, tmp, home;
    std::string expected;
  } cases[] = {
      {"explicit dir wins, unchanged", "/x/y", "/run/user/1", "/var/tmp", "/root", "/x/y"},
      {"trailing slash kept, no name added", "/x/y/", unset, unset, "/root", "/x/y/"},
      {"explicit dir not trimmed", " rel ", unset, unset, unset, " rel "},
      {"empty explicit dir counts as unset", "", "/run/user/1", unset, "/root",
       "/run/user/1/" + root_name},
      {"runtime dir as base", unset, "/run/user/1", "/var/tmp", "/root",
       "/run/user/1/" + root_name},
      {"empty runtime dir: TMPDIR", unset, "", "/var/tmp", "/root", "/var/tmp/" + root_name},
      {"no runtime dir, no TMPDIR: /tmp", unset, unset, unset, "/root", "/tmp/" + root_name},
      {"empty TMPDIR: bare name", unset, unset, "", "/root", root_name},
      {"empty TMPDIR and runtime dir: bare name", unset, "", "", "/root", root_name},
      {"HOME unset", unset, unset, unset, unset, "/tmp/" + empty_name},
      {"HOME empty", unset, unset, unset, "", "/tmp/" + empty_name},
      {"HOME not UTF-8", unset, unset, unset, "/home/\xff\xfe", "/tmp/" + empty_name},
      {"raw bytes of the base kept", unset, "/run/\xff", unset, "/root", "/run/\xff/" + root_name},
      {"raw bytes of the explicit dir kept", "/d/\xc3", unset, unset, unset, "/d/\xc3"},
  };
  Environment restore;
  for (const auto& c : cases) {
    // Each row applies all four, unset ones included, so nothing carries over from the row before.
    Environment::apply("ORVEL_SIGNIN_DIR", c.explicit_dir);
    Environment::apply("XDG_RUNTIME_DIR", c.runtime);
    Environment::apply("TMPDIR", c.tmp);
    Environment::apply("HOME", c.home);
    EXPECT_EQ(signin_dir().native(), c.expected) << c.what;
  }
}

TEST(SigninDir, SameEnvironmentSameDirectoryAndHomeChangesOnlyTheHash) {
  Environment restore;
  ::unsetenv("ORVEL_SIGNIN_DIR");
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  ::setenv("HOME", "/home/ana", 1);
  const std::string first = signin_dir().native();
  EXPECT_EQ(signin_dir().native(), first);
  ::setenv("HOME", "/home/bob", 1);
  const std::string second = signin_dir().native();
  // With equal lengths, cutting 8 characters from the end splits both paths at the same place,
  // just before the hash digits.
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first.substr(0, first.size() - 8), second.substr(0, second.size() - 8));
  EXPECT_NE(first.substr(first.size() - 8), second.substr(second.size() - 8));
}

TEST(SigninDir, HomeHashIsFnv1aCutTo32Bits) {
  static const struct {
    std::string home;
    std::string name;
  } cases[] = {
      {"", "orvel-signin-84222325"},
      {"/root", "orvel-signin-d5b83f0a"},
      // A leading zero digit stays: the name always has 8 digits.
      {"aaa", "orvel-signin-053f4da2"},
  };
  for (const auto& c : cases) EXPECT_EQ(signin_dir_name(c.home), c.name) << c.home;
  // Bytes are taken unsigned: 0xff is not sign-extended.
  EXPECT_EQ(home_hash("\xff"), (0x84222325u ^ 0xffu) * 0x1B3u);
}

TEST(WallClock, MillisecondsAreTruncatedAndNeverBeforeTheEpoch) {
  using std::chrono::system_clock;
  using namespace std::chrono_literals;
  static const struct {
    system_clock::duration since_epoch;
    // 1999900 microseconds give 1999, where rounding would give 2000. Times before the epoch give
    // 0, not a negative count.
    std::int64_t expected;
  } cases[] = {
      {std::chrono::duration_cast<system_clock::duration>(1999900us), 1999}, {0s, 0},
      {std::chrono::duration_cast<system_clock::duration>(999us), 0},        {-1s, 0},
      {std::chrono::duration_cast<system_clock::duration>(-1us), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ms_since_epoch(system_clock::time_point(c.since_epoch)), c.expected);
  }
  const std::int64_t before = ms_since_epoch(system_clock::now());
  const std::int64_t now = now_ms();
  EXPECT_GE(now, before);
  // A loose bound that leaves room for a slow run but still catches a wrong unit: microseconds
  // would overshoot it by far.
  EXPECT_LE(now - before, 60'000);
}

TEST(SharedSigninContext, HoldsTheEntryTheDirectoryAndTheLockWait) {
  const VaultIds ids = vault_ids();
  EXPECT_EQ(ids.service, "test.orvel.desktop.signin");
  EXPECT_EQ(ids.account, "shared");
  // Only the directory is passed in; the ids match vault_ids() and the wait starts at 3 seconds.
  SharedSignin context = SharedSignin::create("/some/dir");
  EXPECT_EQ(context.vault.service, ids.service);
  EXPECT_EQ(context.vault.account, "shared");
  EXPECT_EQ(context.dir, "/some/dir");
  EXPECT_EQ(context.lock_wait, std::chrono::seconds(3));
}

}  // namespace
}  // namespace orvel::signin
