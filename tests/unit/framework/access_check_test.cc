#include "framework/acl/access_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/acl/call_routing.h"

namespace orvel::acl {
namespace {

pattern::Glob glob(const char* text) {
  auto compiled = pattern::Glob::compile(text);
  EXPECT_TRUE(compiled) << text;
  return *compiled;
}

CallerContextPattern remote(const char* origin) {
  auto compiled = pattern::UrlPattern::compile(origin);
  EXPECT_TRUE(compiled) << origin;
  return RemoteContext{{std::make_shared<const pattern::UrlPattern>(std::move(*compiled))}};
}

// A small list in the shape of the shell's: Local, two named hosts and a subdomain pattern, each
// from "main" and "private-*" windows; one key is also denied, one entry matches by web view.
class AccessCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<pattern::Glob> windows = {glob("main"), glob("private-*")};
    std::vector<AccessEntry> four = {
        {LocalContext{}, windows, {}, std::nullopt},
        {remote("https://app.orvel.test"), windows, {}, std::nullopt},
        {remote("https://hub.orvel.test"), windows, {}, std::nullopt},
        {remote("https://*.orvel.test"), windows, {}, std::nullopt},
    };
    for (const char* key : {"orvel_window_ctl", "yolu_devtools", "plugin:tray|new",
                            "plugin:window|title", "orvel_update_install"}) {
      list_.allowed.emplace(key, four);
    }
    list_.denied.emplace("orvel_update_install", four);
    list_.allowed.emplace("by_webview",
                          std::vector<AccessEntry>{
                              {LocalContext{}, {glob("main")}, {glob("panel-*")}, std::nullopt}});
  }

  // Which entries matched, by their origin text ("local" for the Local entry).
  std::vector<std::string> matched(std::string_view command, std::string_view window,
                                   const CallerContext& caller, std::string_view webview = "") {
    const auto entries = check_command_access(list_, command, window, webview, caller);
    std::vector<std::string> out;
    if (!entries) return out;
    EXPECT_FALSE(entries->empty()) << "a grant always carries its matching entries";
    for (const AccessEntry& e : *entries) {
      if (const auto* r = std::get_if<RemoteContext>(&e.context)) {
        out.push_back(r->origin.text());
      } else {
        out.push_back("local");
      }
    }
    return out;
  }

  AccessList list_;
};

using Names = std::vector<std::string>;

TEST_F(AccessCheck, KeepsMatchingEntriesInListOrder) {
  const struct {
    const char* address;
    Names entries;
  } cases[] = {
      {"https://app.orvel.test/app/analytics", {"https://app.orvel.test", "https://*.orvel.test"}},
      {"https://hub.orvel.test", {"https://hub.orvel.test", "https://*.orvel.test"}},
      {"https://a.b.orvel.test:8443/x?y#z", {"https://*.orvel.test"}},
      {"http://app.orvel.test/", {}},
      {"https://orvel.test/", {}},
      {"https://app.orvel.test.other.test/", {}},
      {"null", {}},  // an opaque origin does not parse
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matched("orvel_window_ctl", "main", RemoteCaller{c.address}), c.entries) << c.address;
  }
}

TEST_F(AccessCheck, LocalAndRemoteContextsNeverCross) {
  EXPECT_EQ(matched("orvel_window_ctl", "main", LocalCaller{}), Names{"local"});
  EXPECT_EQ(matched("orvel_window_ctl", "private-x", LocalCaller{}), Names{"local"});
  EXPECT_EQ(matched("orvel_window_ctl", "orvel-game", LocalCaller{}), Names{});
  // Only the carrier makes a caller Local: a Remote caller that names the address or the origin
  // under which the shell's own content is served ("shell://localhost") gets no entry at all.
  for (const char* address : {"shell://localhost/index.html", "shell://localhost"}) {
    EXPECT_EQ(matched("orvel_window_ctl", "main", RemoteCaller{address}), Names{}) << address;
  }
}

TEST_F(AccessCheck, KeyIsComparedByteForByte) {
  const CallerContext platform = RemoteCaller{"https://app.orvel.test/"};
  EXPECT_EQ(matched("plugin:tray|new", "main", platform).size(), 2u);
  for (const char* command : {"Orvel_window_ctl", "orvel_window_ctl ", "orvel-window-ctl",
                              "plugin:tray|New", "plugin:window|set_size", "", "tray|new"}) {
    EXPECT_EQ(matched(command, "main", platform), Names{}) << command;
  }
}

TEST_F(AccessCheck, DeniedKeyGetsNoGrantWhateverItsEntries) {
  EXPECT_EQ(matched("orvel_update_install", "main", LocalCaller{}), Names{});
  EXPECT_EQ(matched("orvel_update_install", "main", RemoteCaller{"https://app.orvel.test/"}),
            Names{});
}

TEST_F(AccessCheck, WebviewGlobsOrWindowGlobs) {
  EXPECT_EQ(matched("by_webview", "other", LocalCaller{}, "panel-1"), Names{"local"});
  EXPECT_EQ(matched("by_webview", "main", LocalCaller{}, "anything"), Names{"local"});
  EXPECT_EQ(matched("by_webview", "other", LocalCaller{}, "main"), Names{});
}

TEST_F(AccessCheck, ReturnedEntriesShareTheCompiledPatterns) {
  const auto entries = check_command_access(list_, "orvel_window_ctl", "main", "",
                                            RemoteCaller{"https://app.orvel.test"});
  ASSERT_TRUE(entries);
  const auto& copy = std::get<RemoteContext>((*entries)[0].context).origin.compiled;
  const auto& original =
      std::get<RemoteContext>(list_.allowed.find("orvel_window_ctl")->second[1].context)
          .origin.compiled;
  EXPECT_EQ(copy.get(), original.get());
  EXPECT_EQ(&(*entries)[0].window_globs[0].text(),
            &list_.allowed.find("orvel_window_ctl")->second[1].window_globs[0].text());
}

// ---------------------------------------------------------------------------------------------

TEST(SplitPluginCommand, GroupBeforeFirstBarCommandUpToSecond) {
  const struct {
    const char* text;
    bool plugin;
    const char* group;
    const char* command;
  } cases[] = {
      {"plugin:window|title", true, "window", "title"},
      {"plugin:tray|new", true, "tray", "new"},
      {"plugin:a|b|c", true, "a", "b"},
      {"plugin:a|", true, "a", ""},
      {"plugin:a", true, "a", ""},
      {"plugin:|b", true, "", "b"},
      {"plugin:", true, "", ""},
      {"orvel_window_ctl", false, "", ""},
      {"plugin", false, "", ""},
      {"Plugin:window|title", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto split = split_plugin_command(c.text);
    ASSERT_EQ(split.has_value(), c.plugin) << c.text;
    if (!split) continue;
    EXPECT_EQ(split->group, c.group) << c.text;
    EXPECT_EQ(split->command, c.command) << c.text;
  }
}

class CallRouting : public AccessCheck {};

TEST_F(CallRouting, DecidesEachCall) {
  const CallerContext platform = RemoteCaller{"https://app.orvel.test/"};

  auto route = route_call(list_, "yolu_devtools", "main", "main", platform);
  EXPECT_EQ(route.route, Route::kAppHandler);
  EXPECT_EQ(route.entries.size(), 2u);

  route = route_call(list_, "plugin:tray|new", "main", "main", platform);
  EXPECT_EQ(route.route, Route::kFrameworkGroup);
  EXPECT_EQ(route.plugin.group, "tray");
  EXPECT_EQ(route.plugin.command, "new");
  EXPECT_EQ(route.entries.size(), 2u);

  route = route_call(list_, "plugin:window|set_size", "main", "main", platform);
  EXPECT_EQ(route.route, Route::kRefused);
  EXPECT_EQ(route.refusal, "Command plugin:window|set_size not allowed by ACL");
  EXPECT_TRUE(route.entries.empty());

  route = route_call(list_, "orvel_window_ctl", "orvel-game", "orvel-game", platform);
  EXPECT_EQ(route.route, Route::kRefused);
  EXPECT_EQ(route.refusal, "Command orvel_window_ctl not allowed by ACL");

  // The channel-data fetch passes without a grant, from any window and any page.
  for (const CallerContext& caller : {platform, CallerContext{RemoteCaller{"https://other.test"}},
                                      CallerContext{LocalCaller{}}}) {
    route = route_call(list_, kChannelFetchCommand, "orvel-game", "orvel-game", caller);
    EXPECT_EQ(route.route, Route::kChannelFetch);
    EXPECT_EQ(route.plugin.group, kChannelGroup);
    EXPECT_EQ(route.plugin.command, "fetch");
  }
  EXPECT_TRUE(kChannelFetchCommand.starts_with("plugin:__"));
  // Only that exact text.
  route = route_call(list_, "plugin:__channel__|fetch|x", "orvel-game", "", platform);
  EXPECT_EQ(route.route, Route::kRefused);
}

TEST_F(CallRouting, AppCommandsFromLocalContentSkipTheListOnlyWhenSwitchedOff) {
  EXPECT_EQ(route_call(list_, "unlisted", "orvel-game", "", LocalCaller{}).route, Route::kRefused);
  list_.check_app_commands = false;
  EXPECT_EQ(route_call(list_, "unlisted", "orvel-game", "", LocalCaller{}).route,
            Route::kAppHandler);
  EXPECT_EQ(route_call(list_, "unlisted", "main", "", RemoteCaller{"https://app.orvel.test"}).route,
            Route::kRefused);
  EXPECT_EQ(route_call(list_, "plugin:window|set_size", "main", "", LocalCaller{}).route,
            Route::kRefused);
}

TEST(AnswerTexts, CarryTheTextExactlyAsGiven) {
  EXPECT_EQ(not_allowed_text("plugin:window|set_size"),
            "Command plugin:window|set_size not allowed by ACL");
  EXPECT_EQ(plugin_not_found_text("tray"), "plugin tray not found");
  EXPECT_EQ(command_not_found_text("yolu_devtools"), "Command yolu_devtools not found");
}

}  // namespace
}  // namespace orvel::acl
