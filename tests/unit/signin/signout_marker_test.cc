#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "shared-signin/src/signout_marker.h"
#include "shared-signin/src/signout_marker_text.h"
#include "shared-signin/src/wall_clock.h"

namespace orvel::signin {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(SignoutMarkerText, ParsesOneSignedDecimalOrGivesZero) {
  static const struct {
    std::string text;
    std::int64_t value;
  } cases[] = {
      {"1700000000000\n", 1700000000000},
      {" 42 \n", 42},
      {"\t42\r\n", 42},
      {"\xE2\x80\x83"
       "42\xE3\x80\x80",
       42},  // em space and ideographic space are white space
      {"+42", 42},
      {"-42", -42},
      {"0", 0},
      {"007", 7},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"99999999999999999999999", 0},
      {"-", 0},
      {"+", 0},
      {"", 0},
      {"\n", 0},
      {"+-5", 0},
      {"--5", 0},
      {"4 2", 0},
      {"42abc", 0},
      {"abc", 0},
      {"0x10", 0},
      {"1e3", 0},
      {"4.2", 0},
      {"\xD9\xA4\xD9\xA2", 0},  // Arabic-Indic digits are not ASCII digits
      {"42\xff", 0},            // not UTF-8
      {std::string("42\0", 3), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_signed_out_at(c.text), c.value) << c.text;
}

TEST(SignoutMarkerText, NextValueOnlyGrows) {
  static const struct {
    const char* what;
    std::int64_t now, current, next;
  } cases[] = {
      {"clock ahead of the marker", 1000, 10, 1000},
      {"no marker yet", 1000, 0, 1000},
      {"same millisecond as the last sign-out", 1000, 1000, 1001},
      {"marker five minutes ahead", 1000, 1000 + 300000, 1000 + 300001},
      {"clock set back before the epoch", 0, 5, 6},
      {"negative marker", 1000, -42, 1000},
      {"smallest marker", 0, kMin, 0},
      {"one below the largest", 1000, kMax - 1, kMax},
      {"largest marker stays rather than wrap", 1000, kMax, kMax},
  };
  for (const auto& c : cases) EXPECT_EQ(next_signed_out_at(c.now, c.current), c.next) << c.what;
  EXPECT_EQ(format_signed_out_at(-42), "-42\n");
  EXPECT_EQ(format_signed_out_at(1700000000000), "1700000000000\n");
}

class SignoutMarkerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvel-marker-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  void write_marker(const std::filesystem::path& dir, const std::string& text) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / kSignoutMarkerFile, std::ios::binary) << text;
  }
  std::string marker_text(const std::filesystem::path& dir) {
    std::ifstream in(dir / kSignoutMarkerFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path root_;
};

TEST_F(SignoutMarkerFile, ReadsTheFileOrZero) {
  EXPECT_EQ(read_signed_out_at(root_ / "missing-dir"), 0);
  EXPECT_EQ(read_signed_out_at(root_), 0);  // no file
  write_marker(root_, "");
  EXPECT_EQ(read_signed_out_at(root_), 0);
  write_marker(root_, " 42 \n");
  EXPECT_EQ(read_signed_out_at(root_), 42);
  write_marker(root_, std::string(10000, ' ') + "7");
  EXPECT_EQ(read_signed_out_at(root_), 7);
  // A directory in place of the file cannot be read.
  std::filesystem::remove(root_ / kSignoutMarkerFile);
  std::filesystem::create_directory(root_ / kSignoutMarkerFile);
  EXPECT_EQ(read_signed_out_at(root_), 0);
}

TEST_F(SignoutMarkerFile, RaiseWritesTheSuccessorAndCreatesTheDirectory) {
  const std::filesystem::path dir = root_ / "a" / "b";
  const std::int64_t before = now_ms();
  raise_signout_marker(dir);
  const std::int64_t first = read_signed_out_at(dir);
  EXPECT_GE(first, before);
  EXPECT_LE(first, now_ms());
  EXPECT_EQ(marker_text(dir), std::to_string(first) + "\n");

  // Two sign-outs within the same millisecond (or a clock behind the marker) still grow it.
  const std::int64_t ahead = now_ms() + 300000;
  write_marker(dir, std::to_string(ahead) + "\n");
  raise_signout_marker(dir);
  EXPECT_EQ(read_signed_out_at(dir), ahead + 1);
  raise_signout_marker(dir);
  EXPECT_EQ(read_signed_out_at(dir), ahead + 2);

  // A marker that is not a number reads as 0, so the clock takes over.
  for (const char* junk : {"abc\n", "4 2\n", "99999999999999999999999\n"}) {
    write_marker(dir, junk);
    const std::int64_t floor = now_ms();
    raise_signout_marker(dir);
    EXPECT_GE(read_signed_out_at(dir), floor) << junk;
    EXPECT_LE(read_signed_out_at(dir), now_ms()) << junk;
  }

  // Rewritten in place: a longer old text leaves nothing behind.
  write_marker(dir, "-9000000000000000000      \n");
  raise_signout_marker(dir);
  EXPECT_EQ(marker_text(dir), std::to_string(read_signed_out_at(dir)) + "\n");

  write_marker(dir, std::to_string(kMax));
  raise_signout_marker(dir);
  EXPECT_EQ(marker_text(dir), std::to_string(kMax) + "\n");
}

// Runs `check` in a child process without root's right to write through any mode (the test
// tier runs as root in CI): the child takes the identity of the owner of `dir`, "nobody".
// Without root the check runs here. Returns the child's result.
template <class Check>
bool without_root(const std::filesystem::path& dir, Check check) {
  if (::geteuid() != 0) return check();
  constexpr uid_t kNobody = 65534;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  }
  if (::chown(dir.c_str(), kNobody, kNobody) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    const bool dropped = ::setgroups(0, nullptr) == 0 &&
                         ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                         ::setresuid(kNobody, kNobody, kNobody) == 0;
    ::_exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(SignoutMarkerFile, RaiseIgnoresAMarkerOrDirectoryItCannotWrite) {
  namespace fs = std::filesystem;
  // A read-only marker keeps its value; a read-only directory gets no marker.
  write_marker(root_ / "file-read-only", "5\n");
  fs::permissions(root_ / "file-read-only" / kSignoutMarkerFile, fs::perms::owner_read);
  fs::create_directories(root_ / "dir-read-only");
  fs::permissions(root_ / "dir-read-only", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(without_root(root_, [this] {
    raise_signout_marker(root_ / "file-read-only");
    raise_signout_marker(root_ / "dir-read-only");
    return true;
  }));
  EXPECT_EQ(marker_text(root_ / "file-read-only"), "5\n");
  EXPECT_FALSE(fs::exists(root_ / "dir-read-only" / kSignoutMarkerFile));
}

TEST_F(SignoutMarkerFile, RaiseIgnoresAFileInPlaceOfTheDirectory) {
  std::ofstream(root_ / "file") << "x";
  raise_signout_marker(root_ / "file");  // must not throw or crash
  // The file in the way is left as it was.
  ASSERT_TRUE(std::filesystem::is_regular_file(root_ / "file"));
  std::ifstream in(root_ / "file");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

}  // namespace
}  // namespace orvel::signin
