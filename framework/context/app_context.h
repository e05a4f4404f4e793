// AppContext: everything the application is built from. The framework takes it whole when the
// application is built and keeps it read-only for the life of the process.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/acl/access_list.h"
#include "framework/acl/permissions.h"
#include "framework/assets/embedded_assets.h"

namespace orvel::framework {

struct PackageVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build_metadata;
};

struct AppIdentity {
  std::string product_name;
  std::string version;
  PackageVersion package_version;
  std::string identifier;
  std::string authors;
  std::string description;
  std::string package_name;
};

// A straight (not premultiplied) RGBA picture, rows top to bottom; the bytes are borrowed.
struct IconImage {
  const std::uint8_t* rgba = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct WindowDeclaration {};  // the shell declares no window; built in code instead

struct Packaging {
  std::vector<std::string> icon_files;
  std::string release;
  std::string minimum_macos_version;
  std::string minimum_ios_version;
  std::uint32_t dmg_width = 0, dmg_height = 0;
  std::int32_t dmg_app_x = 0, dmg_app_y = 0, dmg_link_x = 0, dmg_link_y = 0;
};

// The entry of `AppContext::page_api_scripts` that names the framework's own page API
// (`__SHELL__`). The page API belongs to the IPC carrier, which embeds it and injects it in this
// entry's place; every other entry is injected as the text it is.
inline constexpr std::string_view kFrameworkPageApi = "framework:page-api";

struct AppContext {
  AppIdentity identity;
  std::string frontend_dir;
  bool global_page_api = true;
  bool register_app_id = false;
  std::vector<std::string_view> page_api_scripts;  // with global_page_api, before every page
  std::vector<WindowDeclaration> declared_windows;
  std::optional<std::string> content_security_policy;
  std::optional<IconImage> tray_icon;
  std::map<std::string, nlohmann::json> plugin_settings;
  assets::EmbeddedAssets assets;
  std::optional<IconImage> default_window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::map<std::string, acl::PermissionManifest> permission_manifests;
  acl::AccessList access_list;
  Packaging packaging;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" (semantic versioning). Nothing on a malformed text.
std::optional<PackageVersion> parse_package_version(std::string_view text);

}  // namespace orvel::framework
