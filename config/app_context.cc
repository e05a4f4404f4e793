#include "config/app_context.h"

#include <cstdio>
#include <cstdlib>

#include "config/access_list.h"
#include "config/permission_catalogue.h"
#include "orvel/settings.h"

namespace orvel::config {

extern const std::uint8_t kDefaultIconRgba[4096];
extern const std::string_view kIndexHtmlBrotli;

const framework::IconImage DEFAULT_WINDOW_ICON{kDefaultIconRgba, 32, 32};

const assets::EmbeddedAssets EMBEDDED_ASSETS{{{"/index.html", kIndexHtmlBrotli}}, {}, {}};

const std::string_view PAGE_API_SCRIPT = framework::kFrameworkPageApi;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "error while building the configuration: %s\n", what.c_str());
  std::exit(1);
}

framework::Packaging packaging() {
  framework::Packaging p;
  p.icon_files = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
  p.release = "1";
  p.minimum_macos_version = "10.13";
  p.minimum_ios_version = "14.0";
  p.dmg_width = 660, p.dmg_height = 400;
  p.dmg_app_x = 180, p.dmg_app_y = 170, p.dmg_link_x = 480, p.dmg_link_y = 170;
  return p;
}

}  // namespace

framework::AppIdentity app_identity() {
  framework::AppIdentity identity;
  identity.product_name = "Orvel-analytics";
  identity.version = settings::kAppVersion;
  std::optional<framework::PackageVersion> parsed =
      framework::parse_package_version(identity.version);
  if (!parsed) fail("the version " + identity.version + " does not parse");
  identity.package_version = *parsed;
  identity.identifier = settings::kAppIdentifier;
  identity.authors = "Orvel";
  identity.description = "Orvel desktop standalone \u2014 analytics";
  identity.package_name = "orvel_analytics";
  return identity;
}

framework::AppContext build_app_context(const assets::EmbeddedAssets& assets) {
  framework::AppContext context;
  context.identity = app_identity();
  context.frontend_dir = "../dist-stub";
  context.global_page_api = true;
  context.register_app_id = false;
  context.page_api_scripts = {PAGE_API_SCRIPT};
  context.assets = assets;
  context.default_window_icon = DEFAULT_WINDOW_ICON;
  context.permission_manifests = build_permission_manifests();
  Result<acl::AccessList> list = build_access_list(context.permission_manifests);
  if (!list) fail(list.error());
  context.access_list = std::move(list).value();
  context.packaging = packaging();
  return context;
}

}  // namespace orvel::config
