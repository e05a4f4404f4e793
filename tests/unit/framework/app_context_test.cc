/*
 * Checks two text rules of the framework: which strings parse_package_version turns into a
 * version, and which labels is_valid_window_label accepts. Each test walks a table of texts and
 * makes one call per row, streaming the text into the failure message so that the failing row can
 * be found. Accepted versions are compared part by part, while rejected ones need only come back
 * without a value.
 */
#include "framework/context/app_context.h"

#include <gtest/gtest.h>

#include "framework/window/window_label.h"

namespace orvel::framework {
namespace {

TEST(PackageVersionTest, ParsesSemanticVersions) {
  struct Case {
    const char* text;
    // The parts are 64 bits wide because the last row uses 18446744073709551615, the largest value
    // that fits; the next test adds one and expects a refusal.
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  } cases[] = {
      {"1.0.2", 1, 0, 2, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.2-beta.1", 1, 0, 2, "beta.1", ""},
      {"1.0.2-rc-1", 1, 0, 2, "rc-1", ""},
      {"1.0.2+build.15", 1, 0, 2, "", "build.15"},
      {"1.0.2+007", 1, 0, 2, "", "007"},
      {"1.0.2-alpha.0+exp.sha.5114f85", 1, 0, 2, "alpha.0", "exp.sha.5114f85"},
      {"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    auto v = parse_package_version(c.text);
    // This must be an ASSERT: the lines below dereference the optional.
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
    EXPECT_EQ(v->build_metadata, c.build) << c.text;
  }
}

TEST(PackageVersionTest, RejectsMalformedTexts) {
  // A leading zero is refused in a number ("01.0.2") and in a numeric pre-release part
  // ("1.0.2-01"), although "007" passes as build metadata above.
  for (const char* text : {"",
                           "1",
                           "1.0",
                           "1.0.2.15",
                           "1..2",
                           ".1.2",
                           "1.2.",
                           "01.0.2",
                           "1.00.2",
                           "v1.0.2",
                           " 1.0.2",
                           "1.0.2 ",
                           "1.0.x",
                           "-1.0.2",
                           "1.0.2-",
                           "1.0.2+",
                           "1.0.2-beta..1",
                           "1.0.2-01",
                           "1.0.2-beta_1",
                           "1.0.2+build+2",
                           "1.0.2+bu ild",
                           "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_package_version(text).has_value()) << '"' << text << '"';
  }
}

TEST(WindowLabelTest, AllowsOnlyTheFrameworkCharacters) {
  for (const char* label : {"main", "orvel-battle-1", "private-x", "a/b:c_d", "Z9", "orvel-game"}) {
    EXPECT_TRUE(is_valid_window_label(label)) << label;
  }
  for (const char* label : {"", " main", "main ", "a.b", "a b", "é", "a\nb", "a*b", "a?b"}) {
    EXPECT_FALSE(is_valid_window_label(label)) << label;
  }
}

}  // namespace
}  // namespace orvel::framework
