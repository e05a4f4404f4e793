#include "config/access_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/acl/access_check.h"
#include "framework/acl/call_routing.h"
#include "orvel/settings.h"

namespace orvel::config {
namespace {

// The 112 keys, in byte order, written out rather than derived.
const std::vector<std::string> kExpectedKeys = {
    "orvel_app_ready",
    "orvel_gate_open",
    "orvel_gate_show",
    "orvel_open_app_window",
    "orvel_open_window",
    "orvel_signin_forget",
    "orvel_signin_forget_here",
    "orvel_signin_mint",
    "orvel_signin_share",
    "orvel_signin_state",
    "orvel_update_begin",
    "orvel_update_chunk",
    "orvel_update_install",
    "orvel_window_ctl",
    "plugin:app|bundle_type",
    "plugin:app|framework_version",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "yolu_devtools",
    "yolu_private_window",
    "yolu_set_options",
};

class AccessListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto built = build_access_list(build_permission_manifests());
    ASSERT_TRUE(built) << built.error();
    list_ = new acl::AccessList(std::move(*built));
  }
  static void TearDownTestSuite() {
    delete list_;
    list_ = nullptr;
  }
  static acl::AccessList* list_;
};
acl::AccessList* AccessListTest::list_ = nullptr;

TEST_F(AccessListTest, ResolvesExactlyTheGrantedKeys) {
  ASSERT_EQ(kExpectedKeys.size(), 112u);
  std::vector<std::string> keys;
  for (const auto& [key, entries] : list_->allowed) keys.push_back(key);
  EXPECT_EQ(keys, kExpectedKeys);
  EXPECT_TRUE(list_->denied.empty());
  EXPECT_TRUE(list_->command_scopes.empty());
  EXPECT_TRUE(list_->global_scopes.empty());
  EXPECT_TRUE(list_->check_app_commands);

  // The same set straight from the resolution step, and nothing denied.
  const auto resolved = resolve_permissions(build_permission_manifests(), granted_permissions());
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(std::vector<std::string>(resolved->allowed.begin(), resolved->allowed.end()),
            kExpectedKeys);
  EXPECT_TRUE(resolved->denied.empty());
}

TEST_F(AccessListTest, EveryKeyHasTheFourEntries) {
  const std::vector<std::string> origins = {settings::kPlatformOrigin, settings::kSecondOrigin,
                                            std::string("https://*.") + settings::kPlatformDomain};
  for (const auto& [key, entries] : list_->allowed) {
    ASSERT_EQ(entries.size(), 4u) << key;
    EXPECT_TRUE(std::holds_alternative<acl::LocalContext>(entries[0].context)) << key;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const acl::AccessEntry& e = entries[i];
      if (i > 0) {
        ASSERT_TRUE(std::holds_alternative<acl::RemoteContext>(e.context)) << key;
        EXPECT_EQ(std::get<acl::RemoteContext>(e.context).origin.text(), origins[i - 1]);
      }
      ASSERT_EQ(e.window_globs.size(), 3u);
      EXPECT_EQ(e.window_globs[0].text(), "main");
      EXPECT_EQ(e.window_globs[1].text(), "orvel-battle-*");
      EXPECT_EQ(e.window_globs[2].text(), "private-*");
      EXPECT_TRUE(e.webview_globs.empty());
      EXPECT_FALSE(e.scope);
    }
  }
}

TEST_F(AccessListTest, AFailingReferenceIsAnError) {
  auto manifests = build_permission_manifests();
  manifests.at("core:window").permissions.erase("allow-title");
  const auto built = build_access_list(manifests);
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find("core:window:allow-title"), std::string::npos) << built.error();
}

// Which of the four entries admit a call of orvel_window_ctl (1 to 4; empty: refused).
std::vector<int> admitting_entries(const acl::AccessList& list, std::string_view window,
                                   const acl::CallerContext& caller) {
  const auto entries = acl::check_command_access(list, "orvel_window_ctl", window, window, caller);
  std::vector<int> out;
  if (!entries) return out;
  const auto& all = list.allowed.find("orvel_window_ctl")->second;
  for (const acl::AccessEntry& e : *entries) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].context.index() == e.context.index() &&
          (std::holds_alternative<acl::LocalContext>(e.context) ||
           std::get<acl::RemoteContext>(all[i].context).origin.compiled ==
               std::get<acl::RemoteContext>(e.context).origin.compiled)) {
        out.push_back(static_cast<int>(i) + 1);
      }
    }
  }
  return out;
}

TEST_F(AccessListTest, WindowLabels) {
  const acl::CallerContext platform =
      acl::RemoteCaller{std::string(settings::kPlatformOrigin) + "/app/analytics"};
  const struct {
    const char* label;
    bool admitted;
  } cases[] = {
      {"main", true},
      {"orvel-battle-", true},
      {"orvel-battle-7", true},
      {"orvel-battle-a-b", true},
      {"private-", true},
      {"private-x", true},
      {"private-a/b", true},
      {"orvel-game", false},
      {"main2", false},
      {"Main", false},
      {"xprivate-1", false},
      {"orvel-battle", false},
      {"ORVEL-BATTLE-7", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!admitting_entries(*list_, c.label, platform).empty(), c.admitted) << c.label;
  }
}

TEST_F(AccessListTest, PageOrigins) {
  const std::string platform = settings::kPlatformOrigin;  // https://app.<domain>
  const std::string second = settings::kSecondOrigin;
  const std::string domain = settings::kPlatformDomain;
  const std::string host = platform.substr(std::string("https://").size());
  const struct {
    std::string address;
    std::vector<int> entries;
  } cases[] = {
      {platform, {2, 4}},
      {platform + "/app/analytics?standalone=1&sv=1.0.2.15", {2, 4}},
      {second + "/", {3, 4}},
      {"http://" + host + "/", {}},
      {"https://other.example/", {}},
      {"https://" + domain + "/", {}},
      {"https://" + host + ".evil.example/", {}},
      {"https://evil" + domain + "/", {}},
      {platform + ":8443/", {2, 4}},
      {platform + "/any/path", {2, 4}},
      {platform + "/?q=1", {2, 4}},
      {platform + "/#frag", {2, 4}},
      {"https://a.b." + domain + "/", {4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admitting_entries(*list_, "main", acl::RemoteCaller{c.address}), c.entries)
        << c.address;
  }
  // The shell's own content: entry 1 in main, nothing in orvel-game.
  EXPECT_EQ(admitting_entries(*list_, "main", acl::LocalCaller{}), std::vector<int>{1});
  EXPECT_EQ(admitting_entries(*list_, "orvel-game", acl::LocalCaller{}), std::vector<int>{});
}

TEST_F(AccessListTest, RoutesOnTheRealList) {
  const acl::CallerContext platform = acl::RemoteCaller{settings::kPlatformOrigin};

  auto route = acl::route_call(*list_, "yolu_devtools", "main", "main", platform);
  EXPECT_EQ(route.route, acl::Route::kAppHandler);

  route = acl::route_call(*list_, "plugin:tray|new", "main", "main", platform);
  EXPECT_EQ(route.route, acl::Route::kFrameworkGroup);
  EXPECT_EQ(route.plugin.group, "tray");

  route = acl::route_call(*list_, "plugin:window|set_size", "main", "main", platform);
  EXPECT_EQ(route.route, acl::Route::kRefused);
  EXPECT_EQ(route.refusal, "Command plugin:window|set_size not allowed by ACL");

  route = acl::route_call(*list_, "no_such_command", "main", "main", platform);
  EXPECT_EQ(route.refusal, "Command no_such_command not allowed by ACL");

  route = acl::route_call(*list_, "tts_available", "orvel-game", "orvel-game", platform);
  EXPECT_EQ(route.route, acl::Route::kRefused);
  EXPECT_EQ(route.refusal, "Command tts_available not allowed by ACL");

  route = acl::route_call(*list_, acl::kChannelFetchCommand, "orvel-game", "orvel-game", platform);
  EXPECT_EQ(route.route, acl::Route::kChannelFetch);
}

}  // namespace
}  // namespace orvel::config
