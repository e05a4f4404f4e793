/*
 * Checks two address rules that differ in strictness. The first takes a window label and an
 * address and accepts just the main window on the platform host over https. The second compares
 * hosts alone before granting geolocation or media, so scheme and port play no part in it. Both
 * tests walk a table and build their addresses from the same configured origin.
 */
#include "src/main/core/own_page.h"

#include <gtest/gtest.h>

#include "src/main/core/permission_rule.h"
#include "src/main/core/start_url.h"

namespace orvel::shell {
namespace {

const std::string kOrigin(PLATFORM_ORIGIN);
// Cutting the eight characters of the scheme leaves the bare host, from which the cases build
// http, upper-case and subdomain variants. kOrigin must stay above this line so that it is
// initialised first.
const std::string kHost = kOrigin.substr(std::string("https://").size());

TEST(OwnPage, MainWindowOnThePlatformHostOverHttps) {
  struct Case {
    const char* label;
    std::string address;
    bool own;
  } cases[] = {
      {"main", DEFAULT_START_URL, true},
      {"main", kOrigin + "/signin?next=/app", true},
      {"main", kOrigin + "/api/sso/session?ticket=x&next=%2F", true},
      {"main", kOrigin + ":8443/app", true},
      {"main", "HTTPS://" + kHost + "/app", true},
      {"main", "http://" + kHost + "/app", false},
      {"main", "https://other.test/app", false},
      {"main", "https://x." + kHost + "/app", false},
      {"main", "about:blank", false},
      {"main", "", false},
      {"Main", DEFAULT_START_URL, false},
      {"main2", DEFAULT_START_URL, false},
      {"mai", DEFAULT_START_URL, false},
      {"orvel-battle-1", DEFAULT_START_URL, false},
      {"", DEFAULT_START_URL, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_own_page_address(c.label, c.address), c.own) << c.label << " " << c.address;
  }
}

TEST(PermissionRule, GrantsGeolocationAndMediaToTheOwnHostOnly) {
  // Asserted before the table because the cases pass this value as the permission's host; with a
  // wrong host the refusals would pass for the wrong reason.
  const std::optional<std::string> host = host_of(DEFAULT_START_URL);
  ASSERT_EQ(host, kHost);
  struct Case {
    std::optional<std::string> page;
    std::optional<std::string> permission_host;
    PermissionKind kind;
    bool granted;
  } cases[] = {
      {DEFAULT_START_URL, host, PermissionKind::Geolocation, true},
      {DEFAULT_START_URL, host, PermissionKind::UserMedia, true},
      {DEFAULT_START_URL, host, PermissionKind::Other, false},
      {"http://" + kHost + ":81/other", host, PermissionKind::Geolocation, true},
      {"https://other.test/", host, PermissionKind::Geolocation, false},
      {"https://other.test/", host, PermissionKind::UserMedia, false},
      {std::nullopt, host, PermissionKind::Geolocation, false},
      {"about:blank", host, PermissionKind::Geolocation, false},
      {DEFAULT_START_URL, std::nullopt, PermissionKind::Geolocation, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(permission_granted(c.page, c.permission_host, c.kind), c.granted)
        << c.page.value_or("<none>") << " kind " << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace orvel::shell
