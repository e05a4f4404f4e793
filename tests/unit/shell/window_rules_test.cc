#include "src/main/core/window_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/main/core/start_url.h"

namespace orvel::shell {
namespace {

constexpr std::optional<double> none = std::nullopt;

TEST(WindowRules, OperationsMatchByteForByte) {
  const struct {
    const char* op;
    std::optional<WindowOp> expected;
  } cases[] = {
      {"size", WindowOp::Size},
      {"front", WindowOp::Front},
      {"close", WindowOp::Close},
      {"maximize", WindowOp::Maximize},
      {"fullscreen", WindowOp::Fullscreen},
      {"framed", WindowOp::Framed},
      {"frameless", WindowOp::Frameless},
      {"Size", std::nullopt},
      {"SIZE", std::nullopt},
      {" size", std::nullopt},
      {"size ", std::nullopt},
      {"", std::nullopt},
      {"minimize", std::nullopt},
      {"unmaximize", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_window_op(c.op), c.expected) << '"' << c.op << '"';
  }
  EXPECT_EQ(parse_window_op(std::string_view("size\0", 5)), std::nullopt);
}

TEST(WindowRules, SizesAreDefaultedThenClamped) {
  const struct {
    std::optional<double> width, height;
    WindowSize ctl, further;
  } cases[] = {
      {none, none, {1280, 800}, {1280, 800}},
      {100, 100, {320, 240}, {480, 360}},
      {10000, 5000, {7680, 4320}, {7680, 4320}},
      {-50, none, {320, 800}, {480, 800}},
      {0, 0, {320, 240}, {480, 360}},
      {1000.5, 600.25, {1000.5, 600.25}, {1000.5, 600.25}},
      {400, 300, {400, 300}, {480, 360}},
      {9000, none, {7680, 800}, {7680, 800}},
      {320, 240, {320, 240}, {480, 360}},
      {7680, 4320, {7680, 4320}, {7680, 4320}},
      {-1e300, 1e300, {320, 4320}, {480, 4320}},
  };
  for (const auto& c : cases) {
    WindowSize ctl = window_ctl_size(c.width, c.height);
    WindowSize further = further_window_size(c.width, c.height);
    std::string given =
        std::to_string(c.width.value_or(-1)) + " x " + std::to_string(c.height.value_or(-1));
    EXPECT_EQ(ctl.width, c.ctl.width) << given;
    EXPECT_EQ(ctl.height, c.ctl.height) << given;
    EXPECT_EQ(further.width, c.further.width) << given;
    EXPECT_EQ(further.height, c.further.height) << given;
  }
}

TEST(WindowRules, LabelsKeepOnlyTheFrameworksSafeCharacters) {
  const std::string sixty(60, 'a');
  const struct {
    std::string label;
    std::string expected;
  } cases[] = {
      {"orvel-battle-7", "orvel-battle-7"},
      {"private_Room-2", "private_Room-2"},
      {"1 2/3 4", "1234"},
      {"orvel.battle:1", "orvelbattle1"},
      {"", "orvel-game"},
      {"\u0628\u0627\u0632\u06cc", "orvel-game"},  // only non-ASCII letters
      {"   ///", "orvel-game"},
      {"caf\u00e9-1", "caf-1"},
      {sixty, std::string(48, 'a')},
      {std::string(47, 'b') + "/.c" + "dd", std::string(47, 'b') + "c"},
      {std::string("a\0b\x01\x7f"
                   "c",
                   6),
       "abc"},
      {"\xff\xfe"
       "x",
       "x"},  // not UTF-8 at all
      {"main", "main"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_window_label(c.label), c.expected) << c.label;
  }
}

TEST(WindowRules, TitleIsTheGivenTextOrThePlatformWord) {
  EXPECT_EQ(default_window_title(std::nullopt), "\u0627\u0648\u0631\u0648\u0644");
  EXPECT_EQ(default_window_title(std::string()), "");
  EXPECT_EQ(default_window_title(std::string("  ")), "  ");
  EXPECT_EQ(default_window_title(std::string("Battle \u2014 1")), "Battle \u2014 1");
}

TEST(WindowRules, AddressesAreAcceptedOnlyOnThePlatformHostOverHttps) {
  const AddressRefusals refusals{"no panel", "bad", "foreign"};
  const std::string platform(PLATFORM_ORIGIN);
  // The platform host without its scheme, for the upper-case and http forms below.
  const std::string host = platform.substr(std::string("https://").size());
  std::string upper_host;
  for (char c : host) upper_host.push_back(static_cast<char>(std::toupper(c)));
  const struct {
    std::string address;
    bool accepted;
    std::string expected;  // the serialisation, or the refusal
  } cases[] = {
      {DEFAULT_START_URL, true, DEFAULT_START_URL},
      {platform + "/battle/1?x=2#f", true, platform + "/battle/1?x=2#f"},
      {platform + ":8443/x", true, platform + ":8443/x"},
      {platform + ":443/x", true, platform + "/x"},
      {"HTTPS://" + upper_host + "/Path", true, platform + "/Path"},
      {"  " + platform + "/x  ", true, platform + "/x"},
      {"https://user@" + host + "/x", true, "https://user@" + host + "/x"},
      {"http://" + host + "/x", false, "foreign"},
      {"https://other.test/x", false, "foreign"},
      {"https://" + host + ".evil.test/", false, "foreign"},
      {"https://evil.test/" + host, false, "foreign"},
      {"wss://" + host + "/", false, "foreign"},
      {"/app/analytics", false, "bad"},
      {"not a url", false, "bad"},
      {"", false, "bad"},
      {"https://", false, "bad"},
      {"https://exa mple.test/", false, "bad"},
  };
  for (const auto& c : cases) {
    Result<std::string> result = accept_platform_address(c.address, refusals);
    ASSERT_EQ(result.ok(), c.accepted) << c.address;
    EXPECT_EQ(result.ok() ? *result : result.error(), c.expected) << c.address;
  }
}

}  // namespace
}  // namespace orvel::shell
