#include "config/app_context.h"

#include <gtest/gtest.h>

#include "orvel/settings.h"

namespace orvel::config {
namespace {

TEST(AppIdentity, HoldsTheProductAndItsParsedVersion) {
  framework::AppIdentity id = app_identity();
  EXPECT_EQ(id.product_name, "Orvel-analytics");
  EXPECT_EQ(id.product_name.size(), 15u);
  EXPECT_EQ(id.version, "1.0.2");
  EXPECT_EQ(id.package_version.major, 1u);
  EXPECT_EQ(id.package_version.minor, 0u);
  EXPECT_EQ(id.package_version.patch, 2u);
  EXPECT_EQ(id.package_version.pre_release, "");
  EXPECT_EQ(id.package_version.build_metadata, "");
  EXPECT_EQ(id.identifier, settings::kAppIdentifier);
  EXPECT_TRUE(id.identifier.ends_with(".desktop.analytics"));
  EXPECT_EQ(id.authors, "Orvel");
  EXPECT_EQ(id.package_name, "orvel_analytics");
}

TEST(AppIdentity, DescriptionKeepsItsEmDashBetweenBlanks) {
  const std::string description = app_identity().description;
  EXPECT_EQ(description, "Orvel desktop standalone \xE2\x80\x94 analytics");
  EXPECT_EQ(description.size(), 38u);
  std::size_t characters = 0;
  for (unsigned char c : description) characters += (c & 0xC0) != 0x80;
  EXPECT_EQ(characters, 36u);
}

TEST(EmbeddedAssets, HoldTheBrotliStoredPlaceholderPageOnly) {
  ASSERT_EQ(EMBEDDED_ASSETS.entries.size(), 1u);
  EXPECT_EQ(EMBEDDED_ASSETS.entries[0].key, "/index.html");
  EXPECT_EQ(EMBEDDED_ASSETS.entries[0].stored.size(), 272u);
  EXPECT_TRUE(EMBEDDED_ASSETS.csp_hashes_global.empty());
  EXPECT_TRUE(EMBEDDED_ASSETS.csp_hashes_per_page.empty());

  std::optional<std::string> page = EMBEDDED_ASSETS.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->size(), 472u);
  EXPECT_TRUE(page->starts_with("<!DOCTYPE html>\n<!--"));
  EXPECT_NE(page->find("<body></body>"), std::string::npos);
  EXPECT_EQ(page->find("<script"), std::string::npos);

  for (const char* key : {"index.html", "/index.htm", "/INDEX.HTML", "/", "", "/index.html/"}) {
    EXPECT_FALSE(EMBEDDED_ASSETS.get(key).has_value()) << key;
  }
}

TEST(DefaultWindowIcon, IsA32SquareWithTransparentRoundedCorners) {
  ASSERT_EQ(DEFAULT_WINDOW_ICON.width, 32u);
  ASSERT_EQ(DEFAULT_WINDOW_ICON.height, 32u);
  auto alpha = [](int x, int y) { return DEFAULT_WINDOW_ICON.rgba[(y * 32 + x) * 4 + 3]; };
  int transparent = 0, partial = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      transparent += alpha(x, y) == 0;
      partial += alpha(x, y) > 0 && alpha(x, y) < 255;
    }
  }
  EXPECT_EQ(transparent, 24);
  EXPECT_EQ(partial, 48);
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {1, 0}, {0, 1}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(alpha(16, 0), 255);
  EXPECT_EQ(alpha(0, 16), 255);
  // The background is dark indigo: blue dominates and the pixel is dark.
  const std::uint8_t* bg = &DEFAULT_WINDOW_ICON.rgba[(28 * 32 + 4) * 4];
  EXPECT_GT(bg[2], bg[0]);
  EXPECT_GT(bg[2], bg[1]);
  EXPECT_LT(bg[0] + bg[1] + bg[2], 3 * 128);
  // The middle bar is pink-magenta: more red than green.
  const std::uint8_t* bar = &DEFAULT_WINDOW_ICON.rgba[(20 * 32 + 15) * 4];
  EXPECT_GT(bar[0], 200);
  EXPECT_LT(bar[1], 120);
}

TEST(AppContext, CarriesTheFixedSettings) {
  framework::AppContext context = build_app_context(EMBEDDED_ASSETS);
  EXPECT_EQ(context.frontend_dir, "../dist-stub");
  EXPECT_TRUE(context.global_page_api);
  EXPECT_FALSE(context.register_app_id);
  ASSERT_EQ(context.page_api_scripts.size(), 1u);
  EXPECT_EQ(context.page_api_scripts[0], PAGE_API_SCRIPT);
  EXPECT_TRUE(context.declared_windows.empty());
  EXPECT_FALSE(context.content_security_policy.has_value());
  EXPECT_FALSE(context.tray_icon.has_value());
  EXPECT_TRUE(context.plugin_settings.empty());
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->rgba, DEFAULT_WINDOW_ICON.rgba);
  EXPECT_FALSE(context.app_icon.has_value());
  EXPECT_EQ(context.permission_manifests.size(), 11u);
  EXPECT_EQ(context.access_list.allowed.size(), 112u);
  EXPECT_EQ(context.packaging.icon_files,
            (std::vector<std::string>{"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"}));
  EXPECT_EQ(context.packaging.release, "1");
}

}  // namespace
}  // namespace orvel::config
