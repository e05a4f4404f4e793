#include "src/main/core/update_rules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace orvel::shell {
namespace {

TEST(InstallerName, SanitisesAndRefuses) {
  const std::string kept128 = std::string(124, 'a') + ".exe";
  struct Case {
    std::string filename;
    std::optional<std::string> name;
  } cases[] = {
      {"../../tmp/Setup 2.0.EXE", "Setup2.0.EXE"},
      {"C:\\dl\\app.deb", "app.deb"},
      {".hidden.appimage.", "hidden.appimage"},
      {"...x.msi...", "x.msi"},
      {"setup.exe/", std::nullopt},
      {"dir\\", std::nullopt},
      {"", std::nullopt},
      {"..", std::nullopt},
      {"...", std::nullopt},
      {".exe", "exe"},
      // Everything but letters, digits, '-', '.' and '_' goes, non-ASCII bytes included.
      {"in\xC3\xA9st a:l*l?e\"r<>|\t\n\x01.deb", "installer.deb"},
      {"a-b_c.AppImage", "a-b_c.AppImage"},
      {"x/\x7F/../evil.exe", "evil.exe"},
      {kept128, kept128},
      {"a" + kept128, std::nullopt},
      // The limit counts kept bytes: dropped characters do not count.
      {std::string(200, ' ') + kept128, kept128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_installer_name(c.filename), c.name) << c.filename;
  }
}

TEST(InstallerName, KindsByEndingInOrder) {
  struct Case {
    const char* name;
    std::optional<InstallerKind> kind;
  } cases[] = {
      {"Setup2.0.EXE", InstallerKind::Exe},
      {"a.msi", InstallerKind::Msi},
      {"A.AppImage", InstallerKind::AppImage},
      {"app.deb", InstallerKind::Deb},
      {"x.deb.exe", InstallerKind::Exe},
      {"exe", std::nullopt},
      {"setup.tar.gz", std::nullopt},
      {"setup.exe.zip", std::nullopt},
      {"appimage", std::nullopt},
      {"x.DEB", InstallerKind::Deb},
  };
  for (const Case& c : cases) EXPECT_EQ(installer_kind_of(c.name), c.kind) << c.name;
}

TEST(InstallerName, LaunchWayFromLastComponent) {
  struct Case {
    const char* path;
    LaunchWay way;
  } cases[] = {
      {"/tmp/orvel-update/Setup.EXE", LaunchWay::RunWithUpdateFlags},
      {"/tmp/orvel-update/x.Msi", LaunchWay::RunWithUpdateFlags},
      {"/tmp/orvel-update/Setup.AppImage", LaunchWay::MakeExecutableAndRun},
      {"/tmp/orvel-update/app.deb", LaunchWay::XdgOpen},
      // The directory's name plays no part; a path without a file name goes to xdg-open.
      {"/tmp/a.exe/app.deb", LaunchWay::XdgOpen},
      {"/tmp/x.exe/", LaunchWay::XdgOpen},
      {".exe", LaunchWay::RunWithUpdateFlags},
  };
  for (const Case& c : cases) EXPECT_EQ(launch_way_of(c.path), c.way) << c.path;
}

std::optional<std::string> decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (!decode_base64_chunk(text, out)) return std::nullopt;
  return std::string(out.begin(), out.end());
}

TEST(Base64Chunk, AlphabetWhiteSpacePaddingAndLeftoverBits) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"QUJD", "ABC"},
      {"QU JD", "ABC"},
      {"QU\nJD", "ABC"},
      {"\tQ\r\nU J\nD ", "ABC"},
      {"QQ==", "A"},
      {"QQ", "A"},
      {"QUI", "AB"},
      {"Q", ""},
      {"", ""},
      {"   \n", ""},
      {"QQ==!!", "A"},
      {"QQ=QUJD", "A"},
      {"=anything\xff", ""},
      {"QQ-_", std::nullopt},
      {"QUJD\v", std::nullopt},
      {"QUJD\f", std::nullopt},
      {"QU\x01JD", std::nullopt},
      {"QUJ\xC3\xA9", std::nullopt},
      {std::string("QU\0JD", 5), std::nullopt},
      // Groups run across white space: the bit buffer does not restart at a blank.
      {"Q UJ DQ UJ D", "ABCABC"},
      {"QUJDQUJD", "ABCABC"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string(3, '\0')},
      // A full alphabet run through the fast path, then a tail of one, two and three characters.
      {"QUJDREVGR0hJ", "ABCDEFGHI"},
      {"QUJDREVGR0hJS", "ABCDEFGHI"},
      {"QUJDREVGR0hJSw", "ABCDEFGHIK"},
      {"QUJDREVGR0hJS0w", "ABCDEFGHIKL"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), c.bytes) << c.text;
}

TEST(Base64Chunk, AppendsAfterWhatTheBufferHeldAndKeepsItOnFailure) {
  std::vector<std::uint8_t> out = {'x'};
  ASSERT_TRUE(decode_base64_chunk("QUJD", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "xABC");
  EXPECT_FALSE(decode_base64_chunk("QUJDQUJD-", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "xABC");
}

TEST(Progress, PercentRounding) {
  struct Case {
    std::uint64_t received, total;
    std::int32_t percent;
  } cases[] = {
      {0, 0, -1},
      {5, 0, -1},
      {1, 8, 13},  // 12.5 rounds away from zero
      {3, 8, 38},  // 37.5
      {1999, 2000, 100},
      {199, 200, 100},  // 99.5
      {9, 8, 100},
      {UINT64_MAX, 1, 100},
      {0, 10, 0},
      {4096, 10000, 41},
      {1, 3, 33},
      {2, 3, 67},
      {UINT64_MAX, UINT64_MAX, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

TEST(Progress, PayloadKeepsMemberOrder) {
  EXPECT_EQ(progress_payload_json({4096, 10000, 41}),
            R"({"received":4096,"total":10000,"percent":41})");
  EXPECT_EQ(progress_payload_json({3, 0, -1}), R"({"received":3,"total":0,"percent":-1})");
  EXPECT_EQ(progress_payload_json({UINT64_MAX, UINT64_MAX, 100}),
            R"({"received":18446744073709551615,"total":18446744073709551615,"percent":100})");
}

TEST(Texts, OsErrors) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(ENOSPC), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace orvel::shell
