#include "config/permission_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvel::config {
namespace {

std::string command_of(const std::string& identifier) {
  std::string name = identifier.substr(identifier.find('-') + 1);
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

TEST(PermissionCatalogue, ElevenManifestsWithTheirCounts) {
  const auto manifests = build_permission_manifests();
  const struct {
    const char* key;
    std::size_t permissions;
    std::optional<std::size_t> default_members;
  } expected[] = {
      {"__app-acl__", 40, std::nullopt},
      {"core", 0, 9},
      {"core:app", 30, 8},
      {"core:event", 8, 4},
      {"core:image", 10, 5},
      {"core:menu", 44, 22},
      {"core:path", 16, 8},
      {"core:resources", 2, 1},
      {"core:tray", 24, 12},
      {"core:webview", 36, 4},
      {"core:window", 156, 28},
  };
  ASSERT_EQ(manifests.size(), std::size(expected));
  std::size_t total = 0;
  auto it = manifests.begin();
  for (const auto& e : expected) {
    ASSERT_EQ(it->first, e.key);
    const acl::PermissionManifest& m = it->second;
    EXPECT_EQ(m.permissions.size(), e.permissions) << e.key;
    ASSERT_EQ(m.default_group.has_value(), e.default_members.has_value()) << e.key;
    if (m.default_group) {
      EXPECT_EQ(m.default_group->identifier, "default");
      EXPECT_EQ(m.default_group->description, "");
      EXPECT_EQ(m.default_group->members.size(), *e.default_members) << e.key;
    }
    EXPECT_TRUE(m.groups.empty()) << e.key;
    EXPECT_FALSE(m.scope_schema) << e.key;
    total += m.permissions.size();
    ++it;
  }
  EXPECT_EQ(total, 366u);
}

TEST(PermissionCatalogue, EveryPermissionHasTheSameShape) {
  for (const auto& [key, manifest] : build_permission_manifests()) {
    std::size_t allows = 0;
    std::size_t denies = 0;
    for (const auto& [identifier, p] : manifest.permissions) {
      EXPECT_EQ(p.identifier, identifier);
      const bool allow = identifier.starts_with("allow-");
      ASSERT_TRUE(allow || identifier.starts_with("deny-")) << identifier;
      const std::string command = command_of(identifier);
      EXPECT_EQ(identifier, permission_identifier(allow ? "allow-" : "deny-", command));
      EXPECT_EQ(p.allow, allow ? std::vector<std::string>{command} : std::vector<std::string>{})
          << key << " " << identifier;
      EXPECT_EQ(p.deny, allow ? std::vector<std::string>{} : std::vector<std::string>{command})
          << key << " " << identifier;
      EXPECT_FALSE(p.description || p.scope_allow || p.scope_deny || p.platforms ||
                   p.permission_version)
          << key << " " << identifier;
      // Each command has both permissions.
      const std::string other =
          (allow ? "deny-" : "allow-") + identifier.substr(identifier.find('-') + 1);
      EXPECT_TRUE(manifest.permissions.contains(other)) << key << " " << identifier;
      (allow ? allows : denies)++;
    }
    EXPECT_EQ(allows, denies) << key;
    // Default groups hold only allow- permissions of the same manifest, or (in "core") the
    // default groups of the framework manifests.
    if (!manifest.default_group) continue;
    for (const std::string& member : manifest.default_group->members) {
      if (key == "core") {
        EXPECT_TRUE(member.starts_with("core:") && member.ends_with(":default")) << member;
      } else {
        EXPECT_TRUE(member.starts_with("allow-")) << key << " " << member;
        EXPECT_TRUE(manifest.permissions.contains(member)) << key << " " << member;
      }
    }
  }
}

TEST(PermissionCatalogue, NamedEdgeCases) {
  const auto manifests = build_permission_manifests();
  const auto& app = manifests.at("__app-acl__");
  EXPECT_FALSE(app.default_group);
  EXPECT_EQ(app.permissions.at("allow-orvel-signin-forget-here").allow,
            std::vector<std::string>{"orvel_signin_forget_here"});
  EXPECT_EQ(app.permissions.at("deny-yolu-set-options").deny,
            std::vector<std::string>{"yolu_set_options"});
  // Byte order of identifiers: every allow- before every deny-.
  EXPECT_EQ(app.permissions.begin()->first, "allow-orvel-app-ready");
  EXPECT_EQ(app.permissions.rbegin()->first, "deny-yolu-set-options");

  EXPECT_EQ(manifests.at("core").default_group->members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(
      manifests.at("core:app").default_group->members,
      (std::vector<std::string>{"allow-version", "allow-name", "allow-framework-version",
                                "allow-identifier", "allow-bundle-type", "allow-register-listener",
                                "allow-remove-listener", "allow-supports-multiple-windows"}));
  const auto& window = manifests.at("core:window");
  EXPECT_EQ(window.default_group->members.front(), "allow-get-all-windows");
  EXPECT_EQ(window.default_group->members.back(), "allow-internal-toggle-maximize");
  // Window commands outside the default group have permissions in the catalogue.
  for (const char* p : {"allow-set-size", "deny-set-size", "allow-close", "allow-set-position",
                        "allow-show", "allow-hide", "allow-maximize"}) {
    EXPECT_TRUE(window.permissions.contains(p)) << p;
  }
}

}  // namespace
}  // namespace orvel::config
