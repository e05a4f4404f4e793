/*
 * Checks which address the program opens at start: its first argument if that lies on the
 * platform's host over https, otherwise the default panel address. Expected values are built from
 * the compiled-in origin, so the tables hold for whichever https origin the build sets. The last
 * test exercises the host comparison on its own.
 */
#include "src/main/core/start_url.h"

#include <gtest/gtest.h>

namespace orvel::shell {
namespace {

const std::string kOrigin(PLATFORM_ORIGIN);

TEST(StartUrl, DefaultIsThePanelAddressOnThePlatformOrigin) {
  EXPECT_EQ(DEFAULT_START_URL, kOrigin + "/app/analytics?standalone=1&sv=1.0.2.15");
}

// args[0] is the program name and args[1] the sole candidate: a good second argument does not
// rescue a bad first one. An accepted address comes back unchanged, with its outer blanks, port,
// user part and letter case.
TEST(StartUrl, FirstArgumentIsTakenAsWrittenOnlyOnThePlatformHost) {
  std::string host = kOrigin.substr(std::string("https://").size());
  std::string upper_host;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char c : host) upper_host += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"orvel-analytics"}, DEFAULT_START_URL},
      {{"orvel-analytics", kOrigin + "/other/path?q=1#f"}, kOrigin + "/other/path?q=1#f"},
      {{"orvel-analytics", "  " + kOrigin + "/x  "}, "  " + kOrigin + "/x  "},
      {{"orvel-analytics", kOrigin + ":443/x"}, kOrigin + ":443/x"},
      {{"orvel-analytics", kOrigin + ":8443/x"}, kOrigin + ":8443/x"},
      {{"orvel-analytics", "https://user:pw@" + host + "/x"}, "https://user:pw@" + host + "/x"},
      {{"orvel-analytics", "HTTPS://" + upper_host + "/app"}, "HTTPS://" + upper_host + "/app"},
      {{"orvel-analytics", "http://" + host + "/x"}, DEFAULT_START_URL},
      {{"orvel-analytics", "https://other.test/x"}, DEFAULT_START_URL},
      {{"orvel-analytics", "https://x." + host + "/x"}, DEFAULT_START_URL},
      {{"orvel-analytics", "--orvel-signout=1"}, DEFAULT_START_URL},
      {{"orvel-analytics", "--ORVEL-SIGNOUT"}, DEFAULT_START_URL},
      {{"orvel-analytics", "/app/analytics"}, DEFAULT_START_URL},
      {{"orvel-analytics", ""}, DEFAULT_START_URL},
      {{"orvel-analytics", "\xFF\xFE"}, DEFAULT_START_URL},
      {{"orvel-analytics", "https://other.test/", kOrigin + "/second"}, DEFAULT_START_URL},
      {{"orvel-analytics", kOrigin + "/first", "https://other.test/"}, kOrigin + "/first"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_start_url(c.args), c.expected) << c.args.back();
  }
}

// Scheme and host must both match: wss on the right host fails, and so does the host with a
// trailing dot.
TEST(StartUrl, SamePlatformHostComparesParsedHosts) {
  std::string host = kOrigin.substr(std::string("https://").size());
  EXPECT_TRUE(same_platform_host(kOrigin));
  EXPECT_TRUE(same_platform_host(kOrigin + "/"));
  EXPECT_FALSE(same_platform_host("https://" + host + "./x"));
  EXPECT_FALSE(same_platform_host("wss://" + host + "/"));
  EXPECT_FALSE(same_platform_host("https:///x"));
  EXPECT_FALSE(same_platform_host("not a url"));
}

}  // namespace
}  // namespace orvel::shell
